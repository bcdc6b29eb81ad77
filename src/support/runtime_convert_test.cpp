#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <string>

#include "support/runtime.h"
#include "platform/runtime_error.h"

namespace quorlex {
namespace {

struct IntegerCase {
  double value;
  double expected;  // NAN marks an overflow
};

void ExpectConversion(const std::function<double(double)>& convert, const IntegerCase& c) {
  if (std::isnan(c.expected)) {
    try {
      convert(c.value);
      ADD_FAILURE() << c.value << " converted without overflow";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.Number(), 6);
      EXPECT_EQ(e.Description(), "Overflow");
    }
  } else {
    EXPECT_EQ(convert(c.value), c.expected) << c.value;
  }
}

TEST(RuntimeConvert, CIntRoundsHalvesToEvenAndOverflows) {
  for (const IntegerCase& c : {IntegerCase{0, 0}, {0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {-0.5, 0},
                               {-1.5, -2}, {-2.5, -2}, {2.4999, 2}, {2.5001, 3}, {-2.6, -3},
                               {32767, 32767}, {32767.49, 32767}, {32767.5, NAN}, {-32768, -32768},
                               {-32768.5, -32768}, {-32768.51, NAN}, {1e10, NAN}, {NAN, NAN},
                               {INFINITY, NAN}, {-INFINITY, NAN}}) {
    ExpectConversion([](double v) { return CInt(v); }, c);
  }
}

TEST(RuntimeConvert, CLngRoundsHalvesToEvenAndOverflows) {
  for (const IntegerCase& c : {IntegerCase{0, 0}, {2.5, 2}, {-3.5, -4}, {2147483647, 2147483647},
                               {2147483647.5, NAN}, {-2147483648.0, -2147483648.0},
                               {-2147483648.5, -2147483648.0}, {-2147483649.0, NAN}, {NAN, NAN},
                               {1e300, NAN}}) {
    ExpectConversion([](double v) { return CLng(v); }, c);
  }
}

TEST(RuntimeConvert, CByteRoundsHalvesToEvenAndOverflows) {
  for (const IntegerCase& c : {IntegerCase{0, 0}, {-0.5, 0}, {-0.51, NAN}, {254.5, 254}, {255.4, 255},
                               {255.5, NAN}, {-1, NAN}, {INFINITY, NAN}}) {
    ExpectConversion([](double v) { return CByte(v); }, c);
  }
}

TEST(RuntimeConvert, CSngKeepsTheFloatRangeAndOverflowsBeyondIt) {
  EXPECT_EQ(CSng(0.1), 0.1f);
  EXPECT_EQ(CSng(-1e38), -1e38f);
  EXPECT_EQ(CSng(FLT_MAX), FLT_MAX);
  EXPECT_EQ(CSng(1e-50), 0.0f);
  for (double v : {3.5e38, -3.5e38, 0x1.ffffffp127, 1e300, double(INFINITY), double(NAN)}) {
    EXPECT_THROW(CSng(v), RuntimeError) << v;
  }
}

struct ValCase {
  const char* text;
  double expected;
};

TEST(RuntimeConvert, ValReadsTheLeadingNumber) {
  for (const ValCase& c : {ValCase{"", 0}, {"abc", 0}, {"12abc", 12}, {"  12  34 ", 1234}, {"\t-\n5", -5},
                           {"+7", 7}, {"2.5", 2.5}, {".5", 0.5}, {"-.25x", -0.25}, {"1.2.3", 1.2},
                           {"1,000", 1}, {"1e3", 1000}, {"1E+3", 1000}, {"2.5e-1", 0.25}, {"1d2", 100},
                           {"1D-2", 0.01}, {"3e", 3}, {"3e+", 3}, {"4E x", 4}, {"-", 0}, {".", 0},
                           {"1e-400", 0}, {"0.1", 0.1}, {"&H1F", 0}, {"&h ff", 0}, {"&HFFFF", 0},
                           {"&H10000", 0}, {"&HFFFFFFFF", 0}, {"&H100000000", 0}, {"&O17", 0},
                           {"&o 7", 0}, {"&H", 0}, {"&X1", 0}, {"Y", 0}, {"-1", -1}, {"\r5", 0}}) {
    EXPECT_EQ(Val(c.text), c.expected) << '"' << c.text << '"';
  }
}

TEST(RuntimeConvert, ValOverflowsOnHugeNumbers) {
  for (const char* text : {"1e400", "-1e309"}) {
    EXPECT_THROW(Val(text), RuntimeError) << text;
  }
  EXPECT_EQ(Val("1e308"), 1e308);
}

}  // namespace
}  // namespace quorlex
