// The standard tables: what the engine relies on when it formats messages and decodes commands.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "command_table.h"
#include "platform/text_codec.h"

namespace mv::asmtool {
namespace {

// The printf conversions of a format, in order ("%s ... %d" gives "sd").
std::string conversions(const std::string& text) {
  // Example: "%-5ld of %s%%" gives "ds". The flags '-', '5' and 'l' are skipped to reach 'd', then
  // 's' is taken, and "%%" is skipped as a literal percent sign. A '%' in the last position is
  // never examined.
  std::string out;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (text[i + 1] == '%') { ++i; continue; }
    size_t j = i + 1;
    while (j < text.size() && std::strchr("0123456789.-+ #l", text[j])) ++j;
    if (j < text.size()) out += text[j];
    i = j;
  }
  return out;
}

// Each reported number needs exactly one text. Its printf conversions, in order, must match the
// values the report passes, so formatting the message reads each value as the type it is.
TEST(ErrorTexts, EveryReportedNumberHasATextTakingItsValues) {
  // Error number -> the values each report passes ('s' a text, 'd' a number), in order.
  const std::map<uint32_t, std::string> reported = {
      {100010, ""},     {100030, "ss"},   {100070, ""},    {100080, ""},    {100090, ""},    {100091, "s"},
      {100100, "s"},    {100120, ""},     {100130, "s"},   {100140, "s"},   {100150, "s"},   {100160, "ssdd"},
      {100200, ""},     {100210, ""},     {100215, ""},    {100216, ""},    {100220, "s"},   {100230, "s"},
      {100240, ""},     {100241, ""},     {100242, "s"},   {100243, ""},    {100244, ""},    {100260, "ss"},
      {100310, "sddsdd"}, {101000, "ssddd"}, {101010, "ssdd"}, {101020, "ssd"}, {101030, "ssd"}, {101100, "d"},
      {101110, ""},     {101140, ""},     {101150, ""},    {101210, "ssdd"}, {101220, "ssd"}, {101230, "ss"},
      {101240, "ssdd"}, {101250, "ss"},   {101280, ""},    {101281, ""},    {101282, ""},    {101283, ""},
      {101284, ""},     {101291, "ss"},   {101292, "ss"},  {101293, "ss"},  {101295, "ss"},  {101296, ""},
      {101297, ""},     {101298, ""},     {101300, "sss"}, {101310, "ssd"}, {101320, ""},    {101330, ""},
      {101400, "ss"},   {101410, "ss"},   {101420, "s"},   {101450, "ss"},  {101510, ""},    {101520, ""},
      {101530, ""},     {101600, "ssd"},  {102000, ""},    {102030, ""},    {102040, ""},    {102100, "sss"},
      {102110, "ss"},   {102120, "ss"},   {102130, "ss"},  {102140, "ssds"}, {102150, "ss"}, {102160, "ss"},
      {102170, "ssd"},  {104010, "s"},    {104030, "s"},   {104060, "s"},   {104100, "ss"},  {104110, ""},
      {104111, ""},     {104120, "s"},    {104130, "d"},   {104140, "d"},   {104150, "s"},   {105000, ""},
      {105200, "dd"},   {105210, ""},     {105220, ""},    {106010, "s"},   {107010, ""},    {108000, "s"},
      {108010, ""},     {108030, ""},     {108040, ""},    {108050, ""},    {108070, ""},    {108080, ""},
      {108090, ""},     {108100, ""},     {108110, ""},    {108120, ""},    {108180, "s"},   {108200, ""},
      {108210, ""},     {108220, ""},     {109000, ""},    {109010, ""},    {109020, ""},    {110010, ""},
      {110200, ""},     {120010, ""},     {120020, ""},    {120110, ""},    {120120, ""},    {160010, ""},
      {900000, ""},     {900010, ""},     {900030, ""},    {900040, "s"},   {900050, ""},    {900070, ""},
      {901000, ""},     {901020, ""},     {901030, ""},    {901040, "s"},   {100000, ""},
  };
  std::map<uint32_t, std::string> texts;
  for (const mbn::ErrorTextDesc& t : standard_error_texts()) {
    // emplace returns false when the number already has a text, which catches duplicates.
    EXPECT_TRUE(texts.emplace(t.number, t.text).second) << "two texts for " << t.number;
    // A '?' in a text means a character did not convert to CP932.
    EXPECT_EQ(t.text.find('?'), std::string::npos) << t.number << " did not convert to CP932";
  }
  for (const auto& [number, values] : reported) {
    auto it = texts.find(number);
    ASSERT_NE(it, texts.end()) << "no text for " << number;
    // The text is shown as UTF-8 in the failure message.
    EXPECT_EQ(conversions(it->second), values) << number << ": " << cp932_to_utf8(it->second);
  }
  EXPECT_EQ(texts[100010], utf8_to_cp932("メモリ不足です。"));
}

TEST(CommandTable, HasEveryCommandWithConsistentClasses) {
  const std::vector<CommandInfo>& commands = standard_commands();
  // 91 commands. The numbers listed below must be flagged as placeholders.
  ASSERT_EQ(commands.size(), 91u);
  const int placeholders[] = {20, 21, 22, 23, 41, 60, 85, 86, 87, 88, 89, 90};
  for (int n : placeholders) EXPECT_TRUE(commands[size_t(n)].placeholder) << n;
  std::map<std::string, int> names;
  for (const CommandInfo& c : commands) {
    EXPECT_TRUE(names.emplace(c.name, c.number).second) << "duplicate name " << c.name;
    // Every command has at most 95 arguments, and no argument name appears twice within one
    // command.
    EXPECT_LE(c.arguments.size(), 95u) << c.name;
    std::map<std::string, int> args;
    for (const ArgInfo& a : c.arguments) {
      EXPECT_TRUE(args.emplace(a.name, 0).second) << c.name << " repeats " << a.name;
      // A range class is allowed only on an argument of evaluation class 0.
      if (a.range_class) {
        EXPECT_EQ(a.evaluation_class(), 0) << c.name << "." << a.name << ": ranges only on numbers";
      }
    }
  }
  // Spot checks against the layouts the handlers read.
  EXPECT_EQ(commands[26].name, "block_begin");
  EXPECT_EQ(commands[25].arguments.size(), 25u);  // label, 8 integers, 8 reals, 8 texts
  EXPECT_EQ(commands[25].arguments[0].evaluation_class(), 1);   // the handler reads the label's text
  EXPECT_EQ(commands[25].arguments[9].evaluation_class(), 2);   // reals are evaluated by the handler
  EXPECT_EQ(commands[54].arguments[16].name, "text1");
  EXPECT_EQ(commands[3].arguments[24].name, "result");
  EXPECT_EQ(commands[3].arguments[24].evaluation_class(), 0);   // evaluated: the slot names the variable
  EXPECT_EQ(commands[35].arguments[0].evaluation_class(), 2);   // assignment reads its records itself
  EXPECT_EQ(commands[9].arguments.size(), 93u);                 // keys 0 ... 90 are ids 2 ... 92
  EXPECT_EQ(commands[0].arguments[3].range_class, 11);          // opacity 0 ... 256
  mbn::CommandTableDesc table = standard_command_table();
  // Index 2 holds the standard strerror text for errno 2.
  EXPECT_EQ(table.errno_texts.size(), 37u);
  EXPECT_EQ(table.errno_texts[2], "No such file or directory");
}

TEST(SystemValues, DeclarationsCarryTypesAndElementStorage) {
  std::vector<mbn::DeclarationDesc> d = standard_system_declarations();
  // 1000 system values, and every one is of kind 1.
  ASSERT_EQ(d.size(), 1000u);
  EXPECT_EQ(d[10].type, 2);   // pi
  EXPECT_EQ(d[36].type, 3);   // text parameters, read by element 1 ... 8
  // Size 9 gives elements 0 to 8, so elements 1 to 8 are readable.
  EXPECT_EQ(d[36].sizes, std::vector<uint32_t>{9});
  EXPECT_EQ(d[0].sizes, std::vector<uint32_t>{16});
  EXPECT_EQ(d[999].type, 1);
  for (const mbn::DeclarationDesc& x : d) EXPECT_EQ(x.kind, 1);
}

}  // namespace
}  // namespace mv::asmtool
