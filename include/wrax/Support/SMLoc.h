#ifndef WRAX_SUPPORT_SMLOC_H
#define WRAX_SUPPORT_SMLOC_H

namespace wrax {

/// A position in a source buffer held by a source manager: a pointer into the buffer's bytes.
class SMLoc {
public:
  SMLoc() = default;
  static SMLoc getFromPointer(const char *ptr) { SMLoc loc; loc.ptr = ptr; return loc; }
  const char *getPointer() const { return ptr; }
  bool isValid() const { return ptr != nullptr; }
  friend bool operator==(SMLoc a, SMLoc b) { return a.ptr == b.ptr; }

private:
  const char *ptr = nullptr;
};

/// A half-open range [Start, End) of positions in one buffer.
struct SMRange {
  SMLoc Start, End;
  SMRange() = default;
  SMRange(SMLoc start, SMLoc end) : Start(start), End(end) {}
  bool isValid() const { return Start.isValid(); }
};

} // namespace wrax

#endif // WRAX_SUPPORT_SMLOC_H
