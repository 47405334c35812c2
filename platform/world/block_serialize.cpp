/*
 * Turns a map block into one self-contained byte string and back. Writer appends numbers and
 * length-prefixed strings, and Reader takes them off in the same order, throwing BlockFormatError
 * as soon as the bytes run out or do not make sense. The two functions below have to walk the same
 * sequence of sections, since nothing in the data marks where one ends: a field added on one side
 * needs its twin on the other.
 */
#include "platform/world/block_serialize.hpp"

#include <bit>
#include <cstring>
#include <vector>

namespace kel {

namespace {

// The first byte of each blob. The reader refuses any other value, so a changed layout needs a new
// number and a decision about blobs already stored.
constexpr uint8_t FORMAT_VERSION = 1;

// Numbers are split by shifts, so the byte order does not depend on the machine: 0x1234 goes out
// as 34 12.
class Writer {
 public:
  void u8(uint8_t v) { out_.push_back(static_cast<char>(v)); }
  void u16(uint16_t v) {
    u8(uint8_t(v));
    u8(uint8_t(v >> 8));
  }
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) u8(uint8_t(v >> (8 * i)));
  }
  void f64(double d) {
    const auto v = std::bit_cast<uint64_t>(d);
    for (int i = 0; i < 8; ++i) u8(uint8_t(v >> (8 * i)));
  }
  void str(std::string_view s) {
    u32(static_cast<uint32_t>(s.size()));
    out_.append(s);
  }
  // The length is cut to 16 bits, so the text has to stay below 65536 bytes.
  void str16(std::string_view s) {
    u16(static_cast<uint16_t>(s.size()));
    out_.append(s);
  }
  void reserve(size_t n) { out_.reserve(n); }
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

// Keeps a view and does not copy the input, so the bytes must outlive the reader. pos_ never
// passes the end, because each read calls need first.
class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}
  uint8_t u8() {
    need(1);
    return static_cast<uint8_t>(in_[pos_++]);
  }
  uint16_t u16() {
    // The low byte gets its own statement: u8 moves pos_, and the operands of | have no fixed
    // order of evaluation.
    const uint16_t lo = u8();
    return static_cast<uint16_t>(lo | (uint16_t(u8()) << 8));
  }
  uint32_t u32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(u8()) << (8 * i);
    return v;
  }
  double f64() {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t(u8()) << (8 * i);
    return std::bit_cast<double>(v);
  }
  std::string str() { return bytes(u32()); }
  std::string str16() { return bytes(u16()); }
  bool at_end() const { return pos_ == in_.size(); }
  // A count of entries that each take at least `min_size` bytes (guards huge allocations).
  uint32_t count(size_t min_size) {
    const uint32_t n = u32();
    // The product is taken in 64 bits, so it cannot wrap. With 20 bytes left and a min_size of 10,
    // a count of 2 passes and 3 throws.
    if (uint64_t(n) * min_size > in_.size() - pos_) throw BlockFormatError("block: bad count");
    return n;
  }

 private:
  void need(size_t n) {
    if (in_.size() - pos_ < n) throw BlockFormatError("block: data ends early");
  }
  std::string bytes(size_t n) {
    need(n);
    std::string s(in_.substr(pos_, n));
    pos_ += n;
    return s;
  }
  std::string_view in_;
  size_t pos_ = 0;
};

}  // namespace

// Content ids in the nodes must be below content_count, as they index the local table. The block
// itself is left unchanged: the caller sets the timestamp before and clears the modified mark
// after.
std::string serialize_block(const MapBlock& block, const ItemRegistry& reg) {
  const auto& nodes = block.nodes();
  // Runs of equal nodes in one pass (nodes compared as one word each).
  struct Run {
    uint16_t len;
    MapNode node;
  };
  std::vector<Run> runs;
  runs.reserve(64);
  static_assert(sizeof(MapNode) == sizeof(uint32_t));
  const auto word = [&nodes](int i) { return std::bit_cast<uint32_t>(nodes[size_t(i)]); };
  // Nodes A A A B give the run {3, A} and then {1, B}. Since j starts at i + 1, each turn moves
  // forward, and a uniform block becomes one run of 4096, which still fits 16 bits.
  for (int i = 0; i < BLOCK_VOLUME;) {
    const uint32_t v = word(i);
    int j = i + 1;
    while (j < BLOCK_VOLUME && word(j) == v) ++j;
    runs.push_back({static_cast<uint16_t>(j - i), nodes[size_t(i)]});
    i = j;
  }

  // Local name table in order of first appearance.
  std::vector<uint16_t> local(reg.content_count(), 0xFFFF);
  // names[k] is the content with local id k, and 0xFFFF in local marks one not numbered yet. Runs
  // of stone, air, stone give two names and the ids 0, 1, 0.
  std::vector<content_t> names;
  size_t name_bytes = 0;
  for (const Run& r : runs) {
    if (local[r.node.content] != 0xFFFF) continue;
    local[r.node.content] = static_cast<uint16_t>(names.size());
    names.push_back(r.node.content);
    name_bytes += 2 + reg.content_name(r.node.content).size();
  }

  Writer w;
  // An estimate that spares regrowth: header, names, then six bytes per run. Larger metadata
  // simply makes the string grow.
  w.reserve(1 + 1 + 8 + 2 + name_bytes + 2 + runs.size() * 6 + 20);
  w.u8(FORMAT_VERSION);
  w.u8(block.underground ? 1 : 0);
  w.f64(block.timestamp);
  w.u16(static_cast<uint16_t>(names.size()));
  for (const content_t c : names) w.str16(reg.content_name(c));
  w.u16(static_cast<uint16_t>(runs.size()));
  for (const Run& r : runs) {
    w.u16(r.len);
    w.u16(local[r.node.content]);
    w.u8(r.node.param1);
    w.u8(r.node.param2);
  }
  Writer& t = w;  // the rest follows in the same text

  // Empty metadata is not stored. The count must use the same test as the loop below, or the
  // reader would lose its place.
  uint32_t nmeta = 0;
  for (const auto& [i, m] : block.metadata()) nmeta += m.empty() ? 0 : 1;
  t.u32(nmeta);
  for (const auto& [i, m] : block.metadata()) {
    if (m.empty()) continue;
    t.u16(i);
    t.u32(static_cast<uint32_t>(m.fields().size()));
    for (const auto& [k, v] : m.fields()) {
      t.str(k);
      t.str(v);
    }
    const auto lists = m.inventory().list_names();
    t.u32(static_cast<uint32_t>(lists.size()));
    for (const auto& name : lists) {
      t.str(name);
      t.u32(static_cast<uint32_t>(m.inventory().get_width(name)));
      const auto stacks = m.inventory().get_list(name);
      t.u32(static_cast<uint32_t>(stacks.size()));
      // An empty slot is written as well, so the stacks keep their slot numbers.
      for (const auto& s : stacks) t.str(s.to_string());
    }
  }

  t.u32(static_cast<uint32_t>(block.timers().size()));
  for (const auto& [i, tm] : block.timers()) {
    t.u16(i);
    t.f64(tm.timeout);
    t.f64(tm.elapsed);
  }

  t.u32(static_cast<uint32_t>(block.static_objects().size()));
  for (const auto& o : block.static_objects()) {
    t.str(o.name);
    t.str(o.staticdata);
    t.f64(o.pos.x);
    t.f64(o.pos.y);
    t.f64(o.pos.z);
  }

  t.u32(static_cast<uint32_t>(block.lbms_done().size()));
  for (const auto& l : block.lbms_done()) t.str(l);

  return w.take();
}

// The blob does not hold its own position, so the caller supplies it. The block is handed out only
// once the whole blob has been read; an exception on the way frees it.
std::unique_ptr<MapBlock> deserialize_block(std::string_view blob, NodePos bp,
                                            const ItemRegistry& reg) {
  Reader r(blob);
  if (r.u8() != FORMAT_VERSION) throw BlockFormatError("block: unknown format version");
  auto b = std::make_unique<MapBlock>(bp);
  b->underground = (r.u8() & 1) != 0;
  b->timestamp = r.f64();

  const uint16_t nnames = r.u16();
  std::vector<content_t> ids(nnames);
  for (auto& id : ids) {
    const std::string name = r.str16();
    // "ignore" bypasses the registry, which may give a name it does not know a new id.
    id = name == "ignore" ? CONTENT_IGNORE : reg.content_id_for_write(name);
  }
  const uint16_t nruns = r.u16();
  auto& nodes = b->nodes();
  int i = 0;
  for (uint16_t k = 0; k < nruns; ++k) {
    const uint16_t len = r.u16();
    const uint16_t local = r.u16();
    const uint8_t p1 = r.u8();
    const uint8_t p2 = r.u8();
    // Tested before any node is written: at i = 4090 a run of 10 would end at 4100, past the 4096
    // nodes.
    if (local >= nnames || len == 0 || i + len > BLOCK_VOLUME) {
      throw BlockFormatError("block: bad node run");
    }
    for (int j = 0; j < len; ++j) nodes[i++] = MapNode{ids[local], p1, p2};
  }
  if (i != BLOCK_VOLUME) throw BlockFormatError("block: node runs do not cover the block");

  // The minimum sizes are those of an entry with nothing in it. Here that is 2 bytes of index and
  // two counts of 4; a field is two empty strings, 8 bytes.
  const uint32_t nmeta = r.count(10);
  for (uint32_t k = 0; k < nmeta; ++k) {
    const uint16_t idx = r.u16();
    if (idx >= BLOCK_VOLUME) throw BlockFormatError("block: bad metadata index");
    NodeMetadata m(&reg);
    const uint32_t nfields = r.count(8);
    for (uint32_t f = 0; f < nfields; ++f) {
      std::string key = r.str();
      std::string value = r.str();
      m.set_string(key, value);
    }
    const uint32_t nlists = r.count(12);
    for (uint32_t l = 0; l < nlists; ++l) {
      const std::string name = r.str();
      const int width = static_cast<int>(r.u32());
      // The check bounds the reserve below by the bytes really present.
      const uint32_t size = r.count(4);
      std::vector<ItemStack> stacks;
      stacks.reserve(size);
      for (uint32_t s = 0; s < size; ++s) stacks.push_back(ItemStack::parse(r.str(), &reg));
      m.inventory().set_list(name, std::move(stacks));
      m.inventory().set_width(name, width);
    }
    // A repeated index replaces the earlier entry.
    b->metadata().insert_or_assign(idx, std::move(m));
  }

  const uint32_t ntimers = r.count(18);
  for (uint32_t k = 0; k < ntimers; ++k) {
    const uint16_t idx = r.u16();
    if (idx >= BLOCK_VOLUME) throw BlockFormatError("block: bad timer index");
    const double timeout = r.f64();
    const double elapsed = r.f64();
    b->timers()[idx] = NodeTimer{timeout, elapsed};
  }

  const uint32_t nobj = r.count(32);
  for (uint32_t k = 0; k < nobj; ++k) {
    StaticObject o;
    o.name = r.str();
    o.staticdata = r.str();
    o.pos.x = r.f64();
    o.pos.y = r.f64();
    o.pos.z = r.f64();
    b->static_objects().push_back(std::move(o));
  }

  const uint32_t nlbm = r.count(4);
  for (uint32_t k = 0; k < nlbm; ++k) b->lbms_done().insert(r.str());
  if (!r.at_end()) throw BlockFormatError("block: trailing data");
  return b;
}

}  // namespace kel
