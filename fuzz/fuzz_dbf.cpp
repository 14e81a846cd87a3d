// SPDX-License-Identifier: MIT
// dBASE and FoxPro tables: the header, the field list and every record.
#include "db/tablereader_p.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString error;
    const auto reader = sw::db::openDbfFile(fuzz::inputFile("table.dbf", data, size), &error);
    if (!reader)
        return 0;
    std::vector<sw::db::ReadValue> values;
    while (reader->next(values) == sw::db::TableReader::Step::Record) {
    }
    return 0;
}
