// SPDX-License-Identifier: MIT
// Writes the committed Paradox test tables with pxlib, a writer independent of our reader, so that
// the tests check the reader against files it did not make. Not part of the build; run once when a
// table must change (Debian's pxlib-dev):
//   g++ -o /tmp/makeparadox tests/db/data/makeparadox.cpp $(pkg-config --cflags --libs pxlib)
//   /tmp/makeparadox tests/db/data tests/fill/data
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <paradox.h>
}

namespace {

// One column of a table to write: its name, its pxlib field type, and its length in bytes for
// every type but BCD.
struct FieldDef {
    const char* name;
    char type;
    int length;  // decimals for BCD
};

const long kSdnOfDayOne = 1721425;  // pxlib's Julian day of 1 January 1, Paradox's day 1

// Turns a Gregorian date into the day count Paradox stores in date fields by subtracting
// kSdnOfDayOne from pxlib's serial day number.
long days(int y, int m, int d)
{
    return PX_GregorianToSdn(y, m, d) - kSdnOfDayOne;
}

// A table of the given fields; fill writes each record into the zeroed buffer and returns false
// after the last one.
template <typename Fill>
void writeTable(const std::string& path, const std::vector<FieldDef>& defs, int codePage, Fill fill,
                const char* password = nullptr)
{
    pxdoc_t* doc = PX_new();
    const int count = int(defs.size());
    // pxlib takes the field list and frees it with the document.
    auto* fields = static_cast<pxfield_t*>(std::malloc(sizeof(pxfield_t) * count));
    for (int i = 0; i < count; ++i) {
        fields[i].px_fname = PX_strdup(doc, defs[i].name);
        fields[i].px_ftype = defs[i].type;
        // A BCD field always takes 17 bytes of the record and the FieldDef length becomes its
        // decimal count, so AMOUNT with length 2 is 17 bytes with 2 decimals.
        fields[i].px_flen = defs[i].type == pxfBCD ? 17 : defs[i].length;
        fields[i].px_fdc = defs[i].type == pxfBCD ? defs[i].length : 0;
    }
    // A create failure ends the program with status 1 and a message naming the path.
    if (PX_create_file(doc, fields, count, path.c_str(), pxfFileTypNonIndexDB) < 0) {
        std::fprintf(stderr, "cannot create %s\n", path.c_str());
        std::exit(1);
    }
    // Zero means no code page is set, which small passes; the other tables pass 1252.
    if (codePage)
        PX_set_value(doc, "codepage", float(codePage));
    if (password)
        PX_set_parameter(doc, "password", password);
    // One buffer of the table's record size is reused for every record.
    std::vector<char> record(size_t(PX_get_recordsize(doc)));
    for (int n = 0;; ++n) {
        std::memset(record.data(), 0, record.size());  // all zero: every field blank
        // fill gets the record number n from 0 upward; returning false ends the loop without a
        // write, so the record count is the first n for which fill says false.
        if (!fill(doc, n, record.data()))
            break;
        if (PX_put_record(doc, record.data()) < 0) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            std::exit(1);
        }
    }
    // PX_close finishes the file before PX_delete frees the document and with it the field list.
    PX_close(doc);
    PX_delete(doc);
}

// The pxlib calls take a non-const char pointer, so the text is cast; putBcd's third argument is
// the number of decimals.
void putAlpha(pxdoc_t* doc, char* p, int length, const char* text)
{
    PX_put_data_alpha(doc, p, length, const_cast<char*>(text));
}

void putBcd(pxdoc_t* doc, char* p, int decimals, const char* text)
{
    PX_put_data_bcd(doc, p, decimals, const_cast<char*>(text));
}

// tests/db fixtures::makeParadox: Bolt, Nut (all but NAME and AUTO blank), Ärger.
void customer()
{
    // Offsets below are running sums of these lengths counted from the end of NAME: QTY 0, PRICE
    // 4, SOLD 12, SMALL 16, COST 18, STAMP 26, AT 34, OK 38, AUTO 39, NOTE 43 and AMOUNT 54.
    const std::vector<FieldDef> defs = {
        {"NAME", pxfAlpha, 20},     {"QTY", pxfLong, 4},       {"PRICE", pxfNumber, 8},
        {"SOLD", pxfDate, 4},       {"SMALL", pxfShort, 2},    {"COST", pxfCurrency, 8},
        {"STAMP", pxfTimestamp, 8}, {"AT", pxfTime, 4},        {"OK", pxfLogical, 1},
        {"AUTO", pxfAutoInc, 4},    {"NOTE", pxfMemoBLOb, 11}, {"AMOUNT", pxfBCD, 2},
    };
    writeTable("customer.db", defs, 1252, [](pxdoc_t* doc, int n, char* p) {
        struct Row {
            const char* name;
            bool full;
            int qty;
            double price;
            long sold;
        };
        // The Nut row has full false, so only its name and AUTO are written and every other field
        // keeps the zero bytes.
        const Row rows[] = {{"Bolt", true, 12, 3.5, days(1999, 1, 2)},
                            {"Nut", false, 0, 0, 0},
                            {"\xC4rger", true, -7, 1234567.25, days(2000, 2, 29)}};
        if (n >= 3)
            return false;
        const Row& r = rows[n];
        putAlpha(doc, p, 20, r.name);
        // p moves past the 20-byte NAME so the offsets below start at QTY.
        p += 20;
        if (r.full) {
            PX_put_data_long(doc, p, 4, r.qty);
            PX_put_data_double(doc, p + 4, 8, r.price);
            PX_put_data_long(doc, p + 12, 4, int(r.sold));
            PX_put_data_short(doc, p + 16, 2, -3);
            PX_put_data_double(doc, p + 18, 8, 1.25);
            // Milliseconds since day 0: days(2001, 2, 3) times 86400000, plus 04:05:06 as 14706
            // seconds, that is 14706000 ms.
            PX_put_data_double(
                doc, p + 26, 8,
                double(days(2001, 2, 3)) * 86400000.0 + (4 * 3600 + 5 * 60 + 6) * 1000.0);
            // 12:30 as milliseconds since midnight: 45000 seconds, that is 45000000 ms.
            PX_put_data_long(doc, p + 34, 4, (12 * 3600 + 30 * 60) * 1000);
            PX_put_data_byte(doc, p + 38, 1, 1);
            // NOTE at offset 43 is never written, so the memo is blank in every row.
            putBcd(doc, p + 54, 2, "10.5");
        }
        // AUTO is written for every row, full or not, numbering the rows 1 to 3.
        PX_put_data_long(doc, p + 39, 4, n + 1);
        return true;
    });
}

// tests/db fixtures::writeSmallParadox: NAME alpha 10 "row<i>", QTY long i.
void small(const std::string& path, int records, const char* password = nullptr)
{
    // No code page is set; record n has NAME "row<n>" and QTY n, so small500 holds row0 to row499.
    writeTable(
        path, {{"NAME", pxfAlpha, 10}, {"QTY", pxfLong, 4}}, 0,
        [records](pxdoc_t* doc, int n, char* p) {
            if (n >= records)
                return false;
            const std::string name = "row" + std::to_string(n);
            putAlpha(doc, p, 10, name.c_str());
            PX_put_data_long(doc, p + 10, 4, n);
            return true;
        },
        password);
}

// The edges of each type the reader decodes: zeros (which are not blank), the extremes, negative
// values, and a record blank but for its name.
void types()
{
    // Offsets from the record start: SMALL 12, LONG 14, NUM 18, MONEY 26, DAY 34, AT 38, STAMP 42,
    // OK 50, AMOUNT 51 taking 17 bytes, and AUTO 68.
    const std::vector<FieldDef> defs = {
        {"NAME", pxfAlpha, 12}, {"SMALL", pxfShort, 2},     {"LONG", pxfLong, 4},
        {"NUM", pxfNumber, 8},  {"MONEY", pxfCurrency, 8},  {"DAY", pxfDate, 4},
        {"AT", pxfTime, 4},     {"STAMP", pxfTimestamp, 8}, {"OK", pxfLogical, 1},
        {"AMOUNT", pxfBCD, 2},  {"AUTO", pxfAutoInc, 4},
    };
    writeTable("types.db", defs, 1252, [](pxdoc_t* doc, int n, char* p) {
        // The same millisecond count as the customer stamp with a millisecond part added;
        // 12:00:00.250 gives 43200250 for its time of day.
        const auto stamp = [](int y, int mo, int d, int h, int mi, int s, int ms) {
            return double(days(y, mo, d)) * 86400000.0 + ((h * 60 + mi) * 60 + s) * 1000.0 + ms;
        };
        switch (n) {
        case 0:
            putAlpha(doc, p, 12, "zero");
            PX_put_data_short(doc, p + 12, 2, 0);
            PX_put_data_long(doc, p + 14, 4, 0);
            PX_put_data_double(doc, p + 18, 8, 0.0);
            PX_put_data_double(doc, p + 26, 8, 0.0);
            PX_put_data_long(doc, p + 34, 4, int(days(1, 1, 1)));
            PX_put_data_long(doc, p + 38, 4, 0);
            PX_put_data_double(doc, p + 42, 8, stamp(1, 1, 1, 0, 0, 0, 0));
            PX_put_data_byte(doc, p + 50, 1, 0);
            putBcd(doc, p + 51, 2, "0");
            PX_put_data_long(doc, p + 68, 4, 1);
            return true;
        case 1:
            // The name is stored with two trailing blanks.
            putAlpha(doc, p, 12, "neg  ");
            PX_put_data_short(doc, p + 12, 2, -32767);
            PX_put_data_long(doc, p + 14, 4, -2147483647);
            PX_put_data_double(doc, p + 18, 8, -1.5e-7);
            PX_put_data_double(doc, p + 26, 8, -0.25);
            PX_put_data_long(doc, p + 34, 4, int(days(1899, 12, 30)));
            // 86399999 ms is the last millisecond before midnight.
            PX_put_data_long(doc, p + 38, 4, 86399999);
            PX_put_data_double(doc, p + 42, 8, stamp(1850, 6, 1, 12, 0, 0, 250));
            PX_put_data_byte(doc, p + 50, 1, 0);
            putBcd(doc, p + 51, 2, "-1234.56");
            PX_put_data_long(doc, p + 68, 4, 2);
            return true;
        case 2:
            putAlpha(doc, p, 12, "big\xE9\x80");  // é and € in Windows 1252
            PX_put_data_short(doc, p + 12, 2, 32767);
            PX_put_data_long(doc, p + 14, 4, 2147483647);
            PX_put_data_double(doc, p + 18, 8, 1e300);
            PX_put_data_double(doc, p + 26, 8, 99999.99);
            PX_put_data_long(doc, p + 34, 4, int(days(9999, 12, 31)));
            // 13:14:15 as 794 minutes times 60000 plus 15000, that is 47655000 ms.
            PX_put_data_long(doc, p + 38, 4, (13 * 60 + 14) * 60000 + 15000);
            PX_put_data_double(doc, p + 42, 8, stamp(2024, 2, 29, 23, 59, 59, 0));
            PX_put_data_byte(doc, p + 50, 1, 1);
            putBcd(doc, p + 51, 2, "123456789.01");
            PX_put_data_long(doc, p + 68, 4, 2147483647);
            return true;
        // Only NAME is written; every other field keeps its zero bytes and so is blank.
        case 3: putAlpha(doc, p, 12, "blank"); return true;
        default: return false;
        }
    });
}

// tests/fill's table "people" (fillfixture.cpp peopleColumns() and peopleRecords()).
void people()
{
    // Offsets: AGE 30, SALARY 34, BORN 42, MEMBER 46.
    const std::vector<FieldDef> defs = {{"NAME", pxfAlpha, 30},
                                        {"AGE", pxfLong, 4},
                                        {"SALARY", pxfNumber, 8},
                                        {"BORN", pxfDate, 4},
                                        {"MEMBER", pxfLogical, 1}};
    writeTable("PEOPLE.DB", defs, 1252, [](pxdoc_t* doc, int n, char* p) {
        struct Row {
            const char* name;
            int age;
            double salary;
            long born;
            char member;
        };
        const Row rows[] = {{"Ann", 31, 1234.5, days(1999, 3, 5), 1},
                            {"Bob \"the\" Builder", -4, 0.25, days(2001, 12, 31), 0},
                            {"Cid", 0, -7.0, days(1970, 1, 1), 1},
                            {nullptr, 55, 100.0, 0, 0},
                            {"Eve", 12, 3.14159, days(2024, 2, 29), 1}};
        if (n >= 5)
            return false;
        const Row& r = rows[n];
        // A null name leaves NAME blank and a zero born leaves BORN blank; AGE, SALARY and MEMBER
        // are written for every row, so their zeros are stored values.
        if (r.name)
            putAlpha(doc, p, 30, r.name);
        PX_put_data_long(doc, p + 30, 4, r.age);
        PX_put_data_double(doc, p + 34, 8, r.salary);
        if (r.born)
            PX_put_data_long(doc, p + 42, 4, int(r.born));
        PX_put_data_byte(doc, p + 46, 1, r.member);
        return true;
    });
}

}  // namespace

// Writes customer, small3, small500, encrypted and types into the first folder and PEOPLE.DB into
// the second; returns 2 on a wrong argument count and 1 when a folder cannot be entered.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <tests/db/data> <tests/fill/data>\n", argv[0]);
        return 2;
    }
    // pxlib keeps the name it was given in the header: write in each folder by the bare name.
    char start[4096];
    if (!getcwd(start, sizeof start) || chdir(argv[1]) != 0)
        return 1;
    customer();
    small("small3.db", 3);
    small("small500.db", 500);
    small("encrypted.db", 3, "swordfish");
    types();
    // Going back to start first lets a relative second folder be taken from where the program was
    // started rather than from inside the first folder.
    if (chdir(start) != 0 || chdir(argv[2]) != 0)
        return 1;
    people();
    return 0;
}
