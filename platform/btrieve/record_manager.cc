// The operations engine: checks each request's position block, finds the open file it names,
// and carries out the operation on the file's records and indexes.
#include "platform/btrieve/record_manager.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "platform/btrieve/index_cache.h"
#include "platform/btrieve/open_file_table.h"
#include "platform/btrieve/position_block.h"
#include "platform/btrieve/run_length.h"

namespace vorlent::btrieve {
namespace {

constexpr int kOrderedKeyMax = 512;  // 255 key bytes plus a marker byte per segment, at most
constexpr int kChunkKey = -2;

// Copies record `record` into the caller's data buffer, cut to its length; `part` is where
// its fixed part lies (null for a compressed record).
int16_t CopyOut(const DataFile& data, size_t record, const uint8_t* part, const Request& r) {
  uint32_t length = 0;
  int16_t s = data.CopyRecord(record, r.dataBuffer, *r.dataLength, &length, part);
  if (s != status::kSuccess) {
    *r.dataLength = 0;
    return s;
  }
  const bool whole = length <= *r.dataLength;
  *r.dataLength = static_cast<uint16_t>(whole ? length : *r.dataLength);
  return whole ? status::kSuccess : status::kDataBufferShort;
}

// The key of compressed record `record` for the caller's key buffer, decoded into a buffer
// of this function's own, kept off the stack of every other call.
[[gnu::noinline]] bool KeyValueOfCompressed(const DataFile& data, size_t record,
                                            const KeyOrder& order, uint8_t* key) {
  uint8_t decoded[kMaxDecodedRecord];
  const uint8_t* part = data.KeyPart(record, decoded);
  if (part == nullptr) return false;
  order.ValueOf(part, key);
  return true;
}

// Puts record `record` into the caller's buffers: its value of `order`'s key into the key
// buffer (unless `order` is null), its bytes into the data buffer (when `copy`). A record that
// no longer reads answers 2 and changes neither.
int16_t OutputRecord(const DataFile& data, size_t record, const KeyOrder* order, bool copy,
                     const Request& r) {
  if (!data.layout.compressed) {
    const uint8_t* part = data.KeyPart(record, nullptr);
    if (part == nullptr) return status::kIoError;
    int16_t s = copy ? CopyOut(data, record, part, r) : status::kSuccess;
    if (order != nullptr && (s == status::kSuccess || s == status::kDataBufferShort)) {
      order->ValueOf(part, r.keyBuffer);
    }
    return s;
  }
  // A compressed record is decoded once when the data buffer can hold its keys.
  if (copy && *r.dataLength >= data.layout.KeyExtent()) {
    int16_t s = CopyOut(data, record, nullptr, r);
    if (order != nullptr && (s == status::kSuccess || s == status::kDataBufferShort)) {
      order->ValueOf(r.dataBuffer, r.keyBuffer);
    }
    return s;
  }
  if (order != nullptr && !KeyValueOfCompressed(data, record, *order, r.keyBuffer)) {
    return status::kIoError;
  }
  return copy ? CopyOut(data, record, nullptr, r) : status::kSuccess;
}

// Copies bytes into the caller's data buffer, cut to their length.
int16_t CopyOut(const uint8_t* data, size_t length, const Request& r) {
  size_t n = std::min<size_t>(length, *r.dataLength);
  if (n > 0) std::memcpy(r.dataBuffer, data, n);
  *r.dataLength = static_cast<uint16_t>(n);
  return n < length ? status::kDataBufferShort : status::kSuccess;
}

bool IsWrite(int base) {
  switch (base) {
    case op::kInsert:
    case op::kUpdate:
    case op::kDelete:
    case op::kCreate:
    case op::kExtend:
    case op::kSetOwner:
    case op::kClearOwner:
    case op::kCreateSupplementalIndex:
    case op::kDropSupplementalIndex:
      return true;
    default:
      return false;
  }
}

// What a Get asks for ahead of a walk: the record `ahead` places on, and of it its address
// (what -1) or DataFile::Prefetch's stage `what`. Each stage runs far enough ahead that what
// it reads has arrived: a Get of a fixed-length record takes about as long as a wait for
// memory, so its address goes 8 ahead and its slot 4 (measured on a million records: nearer
// waits, further gains nothing); a record with fragments, slower to copy, takes two more
// stages in the same span.
struct PrefetchStage {
  size_t ahead;
  int what;
};
constexpr PrefetchStage kFixedWalk[] = {{8, -1}, {4, 0}};
constexpr PrefetchStage kChainWalk[] = {{8, -1}, {6, 0}, {4, 1}, {2, 2}};
constexpr PrefetchStage kSearchStep[] = {{1, -1}};

class Engine {
 public:
  Engine(IndexCache& cache, FileAccess access, OpenFileTable& files, const Request& r)
      : cache_(cache), access_(access), files_(files), r_(r) {}

  int16_t Run() {
    if (r_.positionBlock == nullptr || r_.dataLength == nullptr ||
        (r_.dataBuffer == nullptr && *r_.dataLength > 0) ||
        (r_.keyBuffer == nullptr && r_.keyBufferLength > 0)) {
      return status::kInvalidOperation;
    }
    int code = r_.operation;
    if (code < 0 || code >= 500) return status::kInvalidOperation;
    int base = code % 100;  // lock biases mean nothing to a reader
    bool key_only =
        base >= op::kGetEqual + op::kGetKeyBias && base <= op::kGetLast + op::kGetKeyBias;
    if (key_only) base -= op::kGetKeyBias;
    if (IsWrite(base)) return status::kAccessDenied;
    switch (base) {
      case op::kOpen:
        return Open();
      case op::kClose:
        return Close();
      case op::kGetEqual:
      case op::kGetNext:
      case op::kGetPrevious:
      case op::kGetGreater:
      case op::kGetGreaterOrEqual:
      case op::kGetLessThan:
      case op::kGetLessThanOrEqual:
      case op::kGetFirst:
      case op::kGetLast:
        return Get(base, key_only);
      case op::kStat:
        return Stat();
      case op::kStepFirst:
      case op::kStepLast:
      case op::kStepNext:
      case op::kStepPrevious:
        return Step(base);
      case op::kGetPosition:
        return GetPosition();
      case op::kGetDirect:
        return GetDirect();
      case op::kVersion:
        return Version();
      case op::kStop:
      case op::kReset:
        files_.RemoveClient(r_.clientId);
        cache_.Trim();
        return status::kSuccess;
      case op::kBeginTransaction:
      case op::kEndTransaction:
      case op::kAbortTransaction:
      case op::kUnlock:
        return status::kSuccess;  // nothing can change, so nothing to hold
      default:
        return status::kInvalidOperation;
    }
  }

 private:
  int16_t Open() {
    char path[kFileNameBytes];
    if (!OpenedFileName(r_.keyBuffer, r_.keyBufferLength, path)) return status::kInvalidFileName;
    std::shared_ptr<const OpenedFile> file;
    std::string note;
    int16_t s = status::kFileNotFound;
    if (r_.fileDescriptor >= 0) {
      s = cache_.Open(r_.fileDescriptor, &file, &note);
    } else if (access_ == FileAccess::kPaths) {
      s = cache_.Open(path, &file, &note);
    }
    files_.SetNote(r_.clientId, note);
    if (s != status::kSuccess) return s;
    PositionBlock pb;
    if (!files_.Add(r_.clientId, std::move(file), &pb.slot, &pb.serial)) {
      return status::kFileTableFull;
    }
    pb.client = r_.clientId;
    pb.Write(r_.positionBlock);
    return status::kSuccess;
  }

  // What a request on `f` answers once it is worked out: 2 instead, whatever it found, when
  // one of the file's mappings was found cut meanwhile (a search among lost entries finds
  // nothing, a walk lands on the first record), since nothing read from it can be trusted.
  // The file leaves the cache at once, so that the next Open reads it again. Two loads of a
  // flag: no system call.
  int16_t Checked(const OpenedFile& f, int16_t s) { return Lost(f) ? status::kIoError : s; }
  bool Lost(const OpenedFile& f) {
    if (!f.Damaged()) return false;
    cache_.Forget(&f);
    return true;
  }

  // The file the position block names, held open for this request; empty (status 3) when it
  // names none of this client's.
  OpenFileTable::Use Named(PositionBlock* pb) {
    if (!PositionBlock::Read(r_.positionBlock, pb) || pb->client != r_.clientId) return {};
    return files_.Find(pb->slot, pb->serial, r_.clientId);
  }

  int16_t Close() {
    PositionBlock pb;
    if (!PositionBlock::Read(r_.positionBlock, &pb) ||
        !files_.Remove(pb.slot, pb.serial, r_.clientId)) {
      return status::kFileNotOpen;
    }
    cache_.Trim();  // the file may now be cached for nothing
    std::memset(r_.positionBlock, 0, kPositionBlockBytes);
    return status::kSuccess;
  }

  // The block's current place in `index`, checked against the file: false when it has none.
  static bool CurrentRank(const PositionBlock& pb, const OpenedFile& f, const KeyIndex& index) {
    return pb.hasRecord && pb.rank != kNotIndexed && pb.rank < index.size() &&
           pb.record < f.data.RecordCount() && index.RecordAt(pb.rank) == pb.record;
  }

  int16_t Get(int base, bool key_only) {
    PositionBlock pb;
    OpenFileTable::Use f = Named(&pb);
    if (!f) return status::kFileNotOpen;
    int key = r_.keyNumber;
    if (key < 0 || key >= static_cast<int>(f->indexes.size())) return status::kInvalidKeyNumber;
    const KeyIndex& index = f->indexes[key];
    const KeyOrder& order = index.order();
    if (r_.keyBufferLength < order.keyLength()) return status::kKeyBufferShort;

    size_t n = index.size();
    size_t rank = 0;
    uint8_t wanted[kOrderedKeyMax];
    switch (base) {
      case op::kGetFirst:
        if (n == 0) return status::kEndOfFile;
        rank = 0;
        break;
      case op::kGetLast:
        if (n == 0) return status::kEndOfFile;
        rank = n - 1;
        break;
      case op::kGetNext:
      case op::kGetPrevious:
        if (!pb.hasRecord || pb.key < 0) return status::kInvalidPositioning;
        if (pb.key != key) return status::kDifferentKeyNumber;
        if (!CurrentRank(pb, *f, index)) return Checked(*f, status::kInvalidPositioning);
        if (base == op::kGetNext) {
          if (pb.rank + 1 >= n) return Checked(*f, status::kEndOfFile);
          rank = pb.rank + 1;
        } else {
          if (pb.rank == 0) return Checked(*f, status::kEndOfFile);
          rank = pb.rank - 1;
        }
        break;
      default: {
        order.FromValue(r_.keyBuffer, wanted);
        size_t lower = index.LowerBound(wanted);
        switch (base) {
          case op::kGetEqual:
            if (lower == n || std::memcmp(index.OrderedKeyAt(lower), wanted, order.width()) != 0) {
              return Checked(*f, status::kKeyNotFound);
            }
            rank = lower;
            break;
          case op::kGetGreaterOrEqual:
            if (lower == n) return Checked(*f, status::kEndOfFile);
            rank = lower;
            break;
          case op::kGetGreater:
            rank = index.UpperBound(wanted);
            if (rank == n) return Checked(*f, status::kEndOfFile);
            break;
          case op::kGetLessThan:
            if (lower == 0) return Checked(*f, status::kEndOfFile);
            rank = lower - 1;
            break;
          default: {  // less than or equal
            size_t upper = index.UpperBound(wanted);
            if (upper == 0) return Checked(*f, status::kEndOfFile);
            rank = upper - 1;
            break;
          }
        }
      }
    }

    uint32_t record = index.RecordAt(rank);
    // A stored index is checked where it is used: its checksum finds damage, not forgery.
    if (record >= f->data.RecordCount()) return Checked(*f, status::kIoError);
    int16_t s = Checked(*f, OutputRecord(f->data, record, &order, !key_only, r_));
    if (s != status::kSuccess && s != status::kDataBufferShort) return s;
    pb.key = static_cast<int16_t>(key);
    pb.rank = static_cast<uint32_t>(rank);
    pb.record = record;
    pb.hasRecord = true;
    pb.WritePosition(r_.positionBlock);
    // A walk in key order reads the records in an order of the file's own, so each Get asks
    // for what the next ones will need, a stage each, every stage reading only what an earlier
    // one asked for (see kFixedWalk). A search is followed by a walk often enough to ask for
    // the next address too.
    const bool backwards = base == op::kGetPrevious || base == op::kGetLast ||
                           base == op::kGetLessThan || base == op::kGetLessThanOrEqual;
    const bool walk = base == op::kGetNext || base == op::kGetPrevious || base == op::kGetFirst ||
                      base == op::kGetLast;
    const std::span<const PrefetchStage> stages =
        !walk ? std::span<const PrefetchStage>(kSearchStep)
        : f->data.layout.variable || f->data.layout.compressed
            ? std::span<const PrefetchStage>(kChainWalk)
            : std::span<const PrefetchStage>(kFixedWalk);
    for (const PrefetchStage& stage : stages) {
      if (backwards ? rank < stage.ahead : rank + stage.ahead >= n) continue;
      const uint32_t next = index.RecordAt(backwards ? rank - stage.ahead : rank + stage.ahead);
      if (stage.what < 0) {
        f->data.PrefetchAddress(next);
      } else {
        f->data.Prefetch(next, stage.what);
      }
    }
    return s;
  }

  // The Step operations go through the records in physical order (ascending addresses),
  // whatever key the block was positioned by; a keyless file is read this way.
  int16_t Step(int base) {
    PositionBlock pb;
    OpenFileTable::Use f = Named(&pb);
    if (!f) return status::kFileNotOpen;
    const size_t n = f->data.RecordCount();
    size_t record = 0;
    switch (base) {
      case op::kStepFirst:
        if (n == 0) return status::kEndOfFile;
        break;
      case op::kStepLast:
        if (n == 0) return status::kEndOfFile;
        record = n - 1;
        break;
      default:
        if (!pb.hasRecord || pb.record >= n) return status::kInvalidPositioning;
        if (base == op::kStepNext) {
          if (pb.record + 1 >= n) return status::kEndOfFile;
          record = pb.record + 1;
        } else {
          if (pb.record == 0) return status::kEndOfFile;
          record = pb.record - 1;
        }
    }
    int16_t s = Checked(*f, OutputRecord(f->data, record, nullptr, true, r_));
    if (s != status::kSuccess && s != status::kDataBufferShort) return s;
    pb.hasRecord = true;
    pb.record = static_cast<uint32_t>(record);
    pb.key = -1;
    pb.rank = kNotIndexed;
    pb.WritePosition(r_.positionBlock);
    return s;
  }

  int16_t GetPosition() {
    PositionBlock pb;
    OpenFileTable::Use f = Named(&pb);
    if (!f) return status::kFileNotOpen;
    if (!pb.hasRecord || pb.record >= f->data.RecordCount()) {
      return status::kInvalidPositioning;
    }
    uint8_t address[4];
    PutLe32(address, f->data.Address(pb.record));
    if (Lost(*f)) return status::kIoError;
    return CopyOut(address, 4, r_);
  }

  int16_t GetDirect() {
    PositionBlock pb;
    OpenFileTable::Use f = Named(&pb);
    if (!f) return status::kFileNotOpen;
    // Key -2 asks for chunks of the record (Get Direct/Chunk), which a reader of whole
    // records does not offer.
    if (r_.keyNumber == kChunkKey) return status::kInvalidOperation;
    if (*r_.dataLength < 4) return status::kDataBufferShort;
    long record = f->data.FindAddress(Le32(r_.dataBuffer));
    if (record < 0) return Checked(*f, status::kInvalidRecordAddress);
    int key = r_.keyNumber;
    if (key >= static_cast<int>(f->indexes.size())) return status::kInvalidKeyNumber;
    const KeyOrder* order = nullptr;
    if (key >= 0) {
      order = &f->indexes[key].order();
      if (r_.keyBufferLength < order->keyLength()) return status::kKeyBufferShort;
    }
    int16_t s = OutputRecord(f->data, static_cast<size_t>(record), order, true, r_);
    if (s != status::kSuccess && s != status::kDataBufferShort) return s;
    pb.hasRecord = true;
    pb.record = static_cast<uint32_t>(record);
    pb.key = -1;
    pb.rank = kNotIndexed;
    if (key >= 0) {
      const KeyIndex& index = f->indexes[key];
      pb.key = static_cast<int16_t>(key);
      uint8_t ordered[kOrderedKeyMax];
      index.order().FromValue(r_.keyBuffer, ordered);  // the record's key, just given out
      pb.rank = index.RankOf(pb.record, ordered);
      if (pb.rank >= index.size()) pb.rank = kNotIndexed;
    }
    if (Lost(*f)) return status::kIoError;
    pb.WritePosition(r_.positionBlock);
    return s;
  }

  // The file's statistics: a 16-byte file specification, 16 bytes per key segment, then each
  // collating sequence (0xACh, name, table). The record length is the control record's (0 in
  // a compressed file, whose records have their own lengths).
  int16_t Stat() {
    PositionBlock pb;
    OpenFileTable::Use f = Named(&pb);
    if (!f) return status::kFileNotOpen;
    // The key buffer names an extension file, if the file has one: none here.
    if (r_.keyBufferLength > 0) r_.keyBuffer[0] = 0;
    const FileLayout& l = f->data.layout;
    std::vector<uint8_t> out(16);
    PutLe16(&out[0], l.recordLength);
    PutLe16(&out[2], l.pageSize);
    out[4] = static_cast<uint8_t>(l.keys.size());
    out[5] = static_cast<uint8_t>(l.format == FileFormat::kOld ? l.version << 4 : l.version >> 4);
    PutLe32(&out[6], static_cast<uint32_t>(f->data.RecordCount()));
    PutLe16(&out[10], l.fileFlags);
    for (size_t k = 0; k < l.keys.size(); ++k) {
      for (const KeySegment& s : l.keys[k].segments) {
        uint8_t e[16] = {};
        PutLe16(e + 0, static_cast<uint16_t>(s.offset + 1));
        PutLe16(e + 2, s.length);
        PutLe16(e + 4, s.flags);
        PutLe32(e + 6, s.uniqueValues);
        e[10] = s.type == KeyType::kOldBinary ? 0 : static_cast<uint8_t>(s.type);
        e[11] = s.nullValue;
        e[14] = static_cast<uint8_t>(k);
        e[15] = static_cast<uint8_t>(s.acs < 0 ? 0 : s.acs);
        out.insert(out.end(), e, e + 16);
      }
    }
    for (const CollatingSequence& acs : l.collatingSequences) {
      uint8_t e[265];
      e[0] = 0xAC;
      std::memset(e + 1, ' ', 8);
      std::memcpy(e + 1, acs.name.data(), std::min<size_t>(8, acs.name.size()));
      std::memcpy(e + 9, acs.table.data(), 256);
      out.insert(out.end(), e, e + 265);
    }
    return CopyOut(out.data(), out.size(), r_);
  }

  int16_t Version() {
    static const uint8_t kVersion[5] = {6, 0, 10, 0, 'N'};
    return CopyOut(kVersion, sizeof kVersion, r_);
  }

  IndexCache& cache_;
  FileAccess access_;
  OpenFileTable& files_;
  const Request& r_;
};

}  // namespace

bool OpenedFileName(const uint8_t* key, uint8_t key_length, char (&name)[kFileNameBytes]) {
  const void* end = key_length > 0 ? std::memchr(key, 0, key_length) : nullptr;
  if (end == nullptr) return false;
  size_t n = static_cast<size_t>(static_cast<const uint8_t*>(end) - key);
  while (n > 0 && key[n - 1] == ' ') --n;
  std::memcpy(name, key, n);
  name[n] = 0;
  return true;
}

RecordManager::RecordManager(IndexCache* cache, FileAccess access)
    : cache_(cache ? *cache : IndexCache::Process()), access_(access), files_(new OpenFileTable) {}

RecordManager::~RecordManager() = default;

int16_t RecordManager::Execute(const Request& request) {
  return Engine(cache_, access_, *files_, request).Run();
}

int16_t RecordManager::Execute(int operation, uint8_t* position_block, uint8_t* data_buffer,
                               uint16_t* data_length, uint8_t* key_buffer,
                               uint8_t key_buffer_length, int8_t key_number, uint32_t client_id,
                               int file_descriptor) {
  Request r;
  r.operation = operation;
  r.positionBlock = position_block;
  r.dataBuffer = data_buffer;
  r.dataLength = data_length;
  r.keyBuffer = key_buffer;
  r.keyBufferLength = key_buffer_length;
  r.keyNumber = key_number;
  r.clientId = client_id;
  r.fileDescriptor = file_descriptor;
  return Execute(r);
}

void RecordManager::CloseClient(uint32_t client_id) {
  files_->RemoveClient(client_id);
  cache_.Trim();
}

int RecordManager::OpenFileCount() const {
  return files_->Count();
}

std::string RecordManager::LastOpenNote(uint32_t client_id) const {
  return files_->Note(client_id);
}

}  // namespace vorlent::btrieve
