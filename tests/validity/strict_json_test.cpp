// The strict JSON reader the writers' fuzz target trusts: it takes what a
// strict parser takes and refuses each liberty a lax one allows.
#include "fuzz/strict_json.h"

#include <gtest/gtest.h>

namespace quilmo::fuzz {
namespace {

TEST(StrictJson, TakesValidDocumentsAndRefusesEveryLiberty) {
  for (const char* good : {"{}", " [1, -0.5e+3, true, false, null] ", "{\"a\": {\"b\": []}}",
                           "\"caf\xC3\xA9 \\u00e9 \\ud83c\\udfb5 \\ufffe \\\" \\\\ \\/\"", "0"}) {
    EXPECT_EQ(StrictJson::Check(good), "") << good;
  }
  for (const char* bad :
       {"", "{", "[1,]", "{\"a\" 1}", "01", "1.", "-", "\"\x01\"", "\"caf\xE9\"", "\"\xEF\xBF\xBE\"",
        "\"\xC0\xAF\"", "\"\xED\xA0\x80\"", "\"\\ud800\"", "\"\\udc00x\"", "\"\\x41\"", "[] []",
        "nul", "\"\\u12\""}) {
    EXPECT_NE(StrictJson::Check(bad), "") << bad;
  }
}

}  // namespace
}  // namespace quilmo::fuzz
