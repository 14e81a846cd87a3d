// SPDX-License-Identifier: MIT
// CSV tables: the header, the separator and encoding detection, the type pass and every record.
#include "db/csvreader_p.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The reader takes bytes: no file needed. Both number forms get their turn.
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    sw::db::CsvOptions options;
    options.decimalComma = size > 0 && (data[size - 1] & 1);
    sw::db::CsvReader reader;
    if (!reader.open(bytes, QStringLiteral("table.csv"), options))
        return 0;
    std::vector<sw::db::ReadValue> values;
    while (reader.next(values) == sw::db::TableReader::Step::Record) {
    }
    return 0;
}
