// The text of string fields between the data file's code page, CP437 as in the data of DOS
// programs, and the encoding a CSV file is written in (UTF-8, ISO-8859-1, ...), through iconv.
// Nothing is replaced or dropped: a character with no place in the other side's encoding is an
// error.
#pragma once

#include <iconv.h>

#include <memory>
#include <string>
#include <string_view>

namespace vorlent::butil {

// Whether the locale's character set is UTF-8 (nl_langinfo(CODESET), after the program took
// LC_CTYPE from the environment): what the CSV text of a command without --encoding is in.
bool LocaleIsUtf8();

// Whether `name` is the data files' own code page (CP437, IBM437, 437, in any case): text
// then goes between file and CSV as it is, with no conversion.
bool IsCodePageName(const std::string& name);

class TextEncoding {
 public:
  // Opens the conversions between CP437 and `name`. Null, with `error` saying why, for a name
  // iconv does not know, one with iconv's //-suffixes (which would replace characters), or an
  // encoding that does not keep ASCII as it is (UTF-16, say): CSV's commas, quotes and line
  // ends are written as ASCII bytes.
  static std::unique_ptr<TextEncoding> Open(const std::string& name, std::string* error);
  ~TextEncoding();
  TextEncoding(const TextEncoding&) = delete;
  TextEncoding& operator=(const TextEncoding&) = delete;

  const std::string& name() const { return name_; }
  bool is_utf8() const { return utf8_; }

  // CP437 text into the encoding. False, with `error` naming the first character that has no
  // place there, otherwise.
  bool FromCodePage(std::string_view text, std::string* out, std::string* error) const;
  // Text in the encoding into CP437. False, with `error` saying why, for a character with no
  // place in CP437 or bytes that are not text of the encoding.
  bool ToCodePage(std::string_view text, std::string* out, std::string* error) const;

 private:
  TextEncoding(std::string name, iconv_t from_code_page, iconv_t to_code_page);

  std::string name_;
  bool utf8_ = false;
  iconv_t from_code_page_;
  iconv_t to_code_page_;
};

}  // namespace vorlent::butil
