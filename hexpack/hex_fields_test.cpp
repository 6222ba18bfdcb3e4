#include "hexpack/hex_fields.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace hexpack {
namespace {

struct Reader {
  const char* name;
  FieldReader read;
};

std::vector<Reader> BlankedReaders() {
  std::vector<Reader> readers = {{"one by one", ReadBlankedFieldsOneByOne}};
  if (FieldReader vector = VectorBlankedFieldReader())
    readers.push_back({"sixteen at once", vector});
  return readers;
}

std::string Escaped(int value) {
  if (value == 0xC0) return "\xDB\xDC";
  if (value == 0xDB) return "\xDB\xDD";
  return std::string(1, static_cast<char>(value));
}

// What a reader reads from `in`: the fields, and the bytes written.
// The bytes behind the input are digits that would make fields if they were read.
std::pair<size_t, std::string> Read(FieldReader reader, const std::string& in) {
  std::string padded = in + std::string(kFieldsPastEnd, '4');
  for (size_t i = in.size(); i < padded.size(); i += 3) padded[i] = ' ';
  std::vector<uint8_t> out(in.size() + kFieldsPastEnd, 0);
  const FieldsRead read =
      reader(reinterpret_cast<const uint8_t*>(padded.data()), in.size(), out.data());
  return {read.fields, std::string(out.data(), read.out)};
}

// 50 fields " %02X" of the values 0xB0, 0xB1, ... (C0 and DB among them, which go out escaped),
// in upper and lower case by turns, with the field at `at` spoilt as `spoil` says; the readers
// must take exactly the fields before it. 50 fields are three sets of sixteen and a few.
TEST(HexFields, BlankedFieldsUpToTheFirstThatIsNone) {
  struct Spoil {
    const char* what;
    const char* field;  // the three characters put at the spoilt place
  };
  const Spoil spoils[] = {
      {"no blank", "x41"},           {"two blanks", "  4"},
      {"first not a digit", " G1"},  {"second not a digit", " 1g"},
      {"a carriage return", " 4\r"}, {"a digit below 0", " /1"},
      {"a letter past f", " 4g"},    {"a byte above 0x7F", " \xC1\x31"},
  };
  constexpr int kFields = 50;
  for (const Reader& reader : BlankedReaders()) {
    for (const Spoil& spoil : spoils) {
      for (int at = 0; at <= kFields; ++at) {  // at == kFields: nothing spoilt
        std::string in;
        std::string expected;
        size_t fields = 0;
        for (int i = 0; i < kFields; ++i) {
          char field[8];
          std::snprintf(field, sizeof field, i % 2 == 0 ? " %02X" : " %02x", 0xB0 + i);
          in += i == at ? spoil.field : field;
          if (i < at) {
            expected += Escaped(0xB0 + i);
            ++fields;
          }
        }
        EXPECT_EQ(Read(reader.read, in), std::make_pair(fields, expected))
            << reader.name << ", " << spoil.what << " at " << at;
      }
    }
  }
}

// Every value, in both cases, and no field past the end of the input.
TEST(HexFields, EveryValueAndTheEndOfTheInput) {
  std::string in;
  std::vector<std::string> bytes;
  for (int value = 0; value < 256; ++value) {
    char field[8];
    std::snprintf(field, sizeof field, value % 3 == 0 ? " %02x" : " %02X", value);
    in += field;
    bytes.push_back(Escaped(value));
  }
  for (const Reader& reader : BlankedReaders()) {
    for (size_t cut = 0; cut <= 3; ++cut) {  // the last field whole, or cut short
      const size_t whole = (in.size() - cut) / 3;
      std::string expected;
      for (size_t i = 0; i < whole; ++i) expected += bytes[i];
      EXPECT_EQ(Read(reader.read, in.substr(0, in.size() - cut)), std::make_pair(whole, expected))
          << reader.name << ", cut " << cut;
    }
  }
}

TEST(HexFields, BareFields) {
  struct Case {
    std::string in;
    std::string bytes;
  };
  const Case cases[] = {
      {"41a2Ff", "\x41\xA2\xFF"},
      {"41c0DB43", "\x41\xDB\xDC\xDB\xDD\x43"},
      {"414", "\x41"},
      {"41 42", "\x41"},
      {" 41", ""},
      {"4g41", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(ReadBareFields, c.in).second, c.bytes) << c.in;
}

}  // namespace
}  // namespace hexpack
