// A stand-in for libf2c in the table of its offsets check: f__cursor and
// f__hiwater defined in FAKE_CURSOR and FAKE_HIWATER bytes, or, for 0, not
// at all.

// The row with neither definition uses no fixed-width type.
#if FAKE_CURSOR != 0 || FAKE_HIWATER != 0
#include <cstdint>
#endif

// libf2c's own names, reserved as they are.
// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern "C" {
#if FAKE_CURSOR == 8
std::int64_t f__cursor;
#elif FAKE_CURSOR == 4
std::int32_t f__cursor;
#endif
#if FAKE_HIWATER == 8
std::int64_t f__hiwater;
#elif FAKE_HIWATER == 4
std::int32_t f__hiwater;
#endif
// Something defined, so that every stand-in is a library of its own.
int fake_f2c_marker;
}
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
