// Byte counts in the file manager's decimal units, rounded into the next unit at its edge.
#include <gtest/gtest.h>

#include "CaptureCore/Shared/ByteCountFormat.h"

using namespace capture;

TEST(ByteCountFormat, WritesDecimalUnitsWithTheirOwnPrecision) {
    const struct {
        int64_t bytes;
        const char* text;
    } rows[] = {
        {-5, "0바이트"},          {0, "0바이트"},          {999, "999바이트"},      {1000, "1 KB"},
        {1499, "1 KB"},           {999'499, "999 KB"},     {999'500, "1.0 MB"},     {1'000'000, "1.0 MB"},
        {3'145'728, "3.1 MB"},    {999'949'999, "999.9 MB"}, {999'950'000, "1.00 GB"}, {2'500'000'000, "2.50 GB"},
        {4'000'000'000'000, "4.00 TB"},
    };
    for (const auto& row : rows) EXPECT_EQ(ByteCountFormat::file(row.bytes), row.text) << row.bytes;
}
