// CP437 and a CSV file's encoding, both ways, with iconv (see text_encoding.h).
#include "tools/butil/text_encoding.h"

#include <langinfo.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vorlent::butil {
namespace {

// The one side that both conversions of a TextEncoding share; messages name it too.
constexpr char kCodePage[] = "CP437";

// Converts `text` with `cd`; on failure `*stop` is where the conversion stopped and `*code`
// iconv's errno.
bool Convert(iconv_t cd, std::string_view text, std::string* out, size_t* stop, int* code) {
  // The descriptor is used again and again, and an earlier conversion may have stopped halfway.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
  out->clear();
  char* in = const_cast<char*>(text.data());
  size_t in_left = text.size();
  char buffer[1024];
  for (;;) {
    char* o = buffer;
    size_t o_left = sizeof buffer;
    size_t r = in_left > 0 ? iconv(cd, &in, &in_left, &o, &o_left)
                           : iconv(cd, nullptr, nullptr, &o, &o_left);
    out->append(buffer, static_cast<size_t>(o - buffer));
    if (r != static_cast<size_t>(-1)) {
      if (in_left == 0) return true;
      continue;
    }
    // A full buffer is no error: iconv has moved `in` past what it converted, and the next round
    // goes on from there. 3000 ASCII bytes take three rounds, of 1024, 1024 and 952 bytes.
    if (errno == E2BIG) continue;
    *code = errno;
    *stop = static_cast<size_t>(in - text.data());
    return false;
  }
}

bool EqualsIgnoringCase(const std::string& a, const char* b) {
  return strcasecmp(a.c_str(), b) == 0;
}

}  // namespace

bool LocaleIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

bool IsCodePageName(const std::string& name) {
  // "437" has no letters, so a plain comparison is enough.
  return EqualsIgnoringCase(name, kCodePage) || EqualsIgnoringCase(name, "IBM437") || name == "437";
}

std::unique_ptr<TextEncoding> TextEncoding::Open(const std::string& name, std::string* error) {
  if (name.empty() || name.find('/') != std::string::npos) {
    *error = "\"" + name + "\" is not the name of an encoding";
    return nullptr;
  }
  // iconv_open takes the target first: `from` leads from CP437 to the named encoding, `to` back
  // into CP437.
  iconv_t from = iconv_open(name.c_str(), kCodePage);
  iconv_t to = iconv_open(kCodePage, name.c_str());
  // Either one may have failed alone, so the other is closed here; no object owns them yet.
  if (from == reinterpret_cast<iconv_t>(-1) || to == reinterpret_cast<iconv_t>(-1)) {
    if (from != reinterpret_cast<iconv_t>(-1)) iconv_close(from);
    if (to != reinterpret_cast<iconv_t>(-1)) iconv_close(to);
    *error = "iconv knows no conversion between " + std::string(kCodePage) + " and \"" + name +
             "\" (iconv -l lists the names)";
    return nullptr;
  }
  // From here on the object owns both descriptors, and a return below closes them.
  std::unique_ptr<TextEncoding> e(new TextEncoding(name, from, to));
  std::string ascii, back, why;
  // Tries the characters 1 to 0x7E in one go. UTF-16 fails, since it writes two bytes for each.
  for (int c = 1; c < 0x7F; ++c) ascii += static_cast<char>(c);
  if (!e->FromCodePage(ascii, &back, &why) || back != ascii) {
    *error = "\"" + name + "\" does not write ASCII as it is, as CSV needs";
    return nullptr;
  }
  e->utf8_ = EqualsIgnoringCase(name, "UTF-8") || EqualsIgnoringCase(name, "UTF8");
  return e;
}

TextEncoding::TextEncoding(std::string name, iconv_t from_code_page, iconv_t to_code_page)
    : name_(std::move(name)), from_code_page_(from_code_page), to_code_page_(to_code_page) {}

// Open constructs an object only with two valid descriptors, so neither needs a test here.
TextEncoding::~TextEncoding() {
  iconv_close(from_code_page_);
  iconv_close(to_code_page_);
}

// On failure `out` holds what was converted before the character at fault, so callers must go by
// the result.
bool TextEncoding::FromCodePage(std::string_view text, std::string* out, std::string* error) const {
  size_t stop = 0;
  int code = 0;
  if (Convert(from_code_page_, text, out, &stop, &code)) return true;
  char b[8];
  // The cast keeps a byte from 0x80 up from being widened as a negative number: 0x9B prints as
  // 0x9B. Four characters and the NUL fit in `b`.
  std::snprintf(b, sizeof b, "0x%02X", stop < text.size() ? static_cast<uint8_t>(text[stop]) : 0);
  *error = std::string("the character ") + b + " of " + kCodePage + " has no place in " + name_;
  return false;
}

bool TextEncoding::ToCodePage(std::string_view text, std::string* out, std::string* error) const {
  size_t stop = 0;
  int code = 0;
  if (Convert(to_code_page_, text, out, &stop, &code)) return true;
  if (code == EILSEQ) {
    // glibc answers EILSEQ both for a character CP437 lacks and for bytes that are not text of
    // the encoding; reading the rest as the encoding alone tells them apart.
    iconv_t check = iconv_open("UTF-8", name_.c_str());
    std::string ignored;
    size_t s2 = 0;
    int c2 = 0;
    // In UTF-8, a euro sign passes this check, so the message says that CP437 lacks it; a lone
    // byte 0xFF does not, and is reported with its place, counted from 1. The second descriptor is
    // opened only on this failing path.
    bool valid = check != reinterpret_cast<iconv_t>(-1) && Convert(check, text, &ignored, &s2, &c2);
    if (check != reinterpret_cast<iconv_t>(-1)) iconv_close(check);
    *error = valid ? "\"" + std::string(text) + "\" holds a character with no place in " + kCodePage
                   : "\"" + std::string(text) + "\" is not " + name_ + " text (at byte " +
                         std::to_string(stop + 1) + ")";
  } else {
    *error = "\"" + std::string(text) + "\" ends inside a character of " + name_;
  }
  return false;
}

}  // namespace vorlent::butil
