#pragma once
// Variables 0 ... 999: values the engine computes or keeps elsewhere, read and written by
// number. Values that index an engine array by the script's element read 0 (or an empty text)
// outside it and ignore writes outside it.
#include <cstdint>
#include <string>
#include <string_view>

namespace mv {

class Engine;

int64_t system_integer(Engine& engine, int number, int64_t element);

// The local date and time: year, month, day, day of week, hour, minute, second, millisecond.
void read_local_time(int32_t fields[8]);
double system_real(Engine& engine, int number, int64_t element);
std::string system_text(Engine& engine, int number, int64_t element);

// Whether assignment may write the value (element matters for 78, whose element 0 is not a key).
bool system_integer_writable(int number, int64_t element);
bool system_text_writable(int number);

void store_system_integer(Engine& engine, int number, int64_t element, int64_t value);
void store_system_text(Engine& engine, int number, int64_t element, std::string_view text);

}  // namespace mv
