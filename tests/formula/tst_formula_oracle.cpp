// SPDX-License-Identifier: MIT
// The engine's formula values against LibreOffice Calc's: a fixture workbook with a table of
// formulas and no stored values is saved once by the engine and once by Calc (which computes
// every formula), and each value the engine stored must be the one Calc stored.
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>
#include <array>
#include <cmath>

#include "templatekit.h"
#include "workbook/workbookdocument.h"

using sw::xl::WorkbookDocument;

namespace {

// The fixture's data. Sheet "Data": numbers (A), texts (B), a mixed column with an empty cell,
// a boolean and errors (C), dates as day numbers (D), booleans (E), a sorted key column (F)
// with labels (G), a descending column (I), a block with a hidden row and a nested subtotal
// (H20:H26), a table laid out across (A30:E31) and numbers with ties (J1:J6). Sheet
// "REPORT (2)": a few numbers.
const char* const kData[][3] = {
    {"A1", "n", "10"},
    {"A2", "n", "20.5"},
    {"A3", "n", "-3"},
    {"A4", "n", "0"},
    {"A5", "n", "7"},
    {"A6", "n", "1000000"},
    {"A7", "n", "0.1"},
    {"A8", "n", "0.2"},
    {"A9", "n", "42"},
    {"A10", "n", "3.14159"},
    {"A11", "n", "100"},
    {"A12", "n", "5"},
    {"B1", "s", "apple"},
    {"B2", "s", "Banana"},
    {"B3", "s", "cherry"},
    {"B4", "s", "apple pie"},
    {"B5", "s", "  two   spaces  "},
    {"B6", "s", "42"},
    {"B7", "s", "\xC3\x84pfel gr\xC3\xBCn"},
    {"B8", "s", "x*y"},
    {"B9", "s", "Zebra"},
    {"B10", "s", "mango"},
    {"B11", "s", "kiwi"},
    {"B12", "s", "Lime"},
    {"C1", "n", "1"},
    {"C2", "s", "text"},
    {"C4", "b", "1"},
    {"C5", "e", "#N/A"},
    {"C6", "n", "2.5"},
    {"C7", "b", "0"},
    {"C9", "n", "7"},
    {"C10", "e", "#DIV/0!"},
    {"C11", "s", "3"},
    {"C12", "n", "0"},
    {"D1", "n", "45000"},
    {"D2", "n", "36526"},
    {"D3", "n", "44255"},
    {"D4", "n", "44621"},
    {"D5", "n", "45351"},
    {"D6", "n", "40000.75"},
    {"E1", "b", "1"},
    {"E2", "b", "0"},
    {"E3", "b", "1"},
    {"E4", "b", "1"},
    {"E5", "b", "0"},
    {"F1", "n", "10"},
    {"F2", "n", "20"},
    {"F3", "n", "30"},
    {"F4", "n", "40"},
    {"F5", "n", "50"},
    {"F6", "n", "60"},
    {"F7", "n", "70"},
    {"F8", "n", "80"},
    {"F9", "n", "90"},
    {"F10", "n", "100"},
    {"F11", "n", "110"},
    {"F12", "n", "120"},
    {"G1", "s", "a"},
    {"G2", "s", "b"},
    {"G3", "s", "c"},
    {"G4", "s", "d"},
    {"G5", "s", "e"},
    {"G6", "s", "c"},
    {"G7", "s", "g"},
    {"G8", "s", "h"},
    {"G9", "s", "i"},
    {"G10", "s", "j"},
    {"G11", "s", "k"},
    {"G12", "s", "l"},
    {"I1", "n", "50"},
    {"I2", "n", "40"},
    {"I3", "n", "30"},
    {"I4", "n", "20"},
    {"I5", "n", "10"},
    {"H20", "n", "4"},
    {"H21", "n", "8"},
    {"H22", "n", "15"},
    {"H23", "n", "16"},
    {"H24", "n", "23"},
    {"H25", "n", "42"},
    {"H26", "f", "SUBTOTAL(9,H20:H22)"},
    {"A30", "n", "1"},
    {"B30", "n", "2"},
    {"C30", "n", "3"},
    {"D30", "n", "4"},
    {"E30", "n", "5"},
    {"A31", "s", "one"},
    {"B31", "s", "two"},
    {"C31", "s", "three"},
    {"D31", "s", "four"},
    {"E31", "s", "five"},
    {"J1", "n", "5"},
    {"J2", "n", "3"},
    {"J3", "n", "3"},
    {"J4", "n", "8"},
    {"J5", "n", "3"},
    {"J6", "n", "1"},
};

const char* const kReport2[][3] = {
    {"A1", "n", "5"}, {"A2", "n", "1.5"}, {"A3", "n", "2.5"}, {"A4", "n", "-1"}, {"B7", "n", "99"},
};

// One formula a row of sheet "F", column A.
const char* const kFormulas[] = {
    // operators and types
    "1+2*3",
    "(1+2)*3",
    "2^3^2",
    "-2^2",
    "2^-1",
    "10/4",
    "1/0",
    "5%",
    "50%*4",
    "Data!A1+Data!A2",
    "Data!A7+Data!A8",
    "Data!A7+Data!A8-0.3",
    "0.1*3",
    "1E+20*10",
    "\"abc\"+1",
    "Data!B1*2",
    "Data!C3+1",
    "Data!C4+1",
    "Data!C5+1",
    "Data!C10*0",
    "-Data!A3",
    "+Data!A1",
    "Data!A1&Data!B1",
    "1/3&\"\"",
    "0.1+0.2&\"\"",
    "123456789012&\"\"",
    "Data!C3&\"x\"",
    "Data!D1+1",
    "Data!E1*5",
    "(1/0)&\"x\"",
    "-#N/A",
    "#N/A",
    "#DIV/0!+1",
    "Data!C3",
    "Data!B6&\"\"",
    // comparisons
    "1<2",
    "\"a\"<\"b\"",
    "\"A\"=\"a\"",
    "\"abc\"<>\"abd\"",
    "1=\"1\"",
    "\"z\"<1",
    "Data!C3=0",
    "Data!C3=\"\"",
    "Data!A4=Data!C3",
    "0.1+0.2=0.3",
    "Data!A1>=10",
    "Data!A5<=6",
    "Data!C5=1",
    // aggregates
    "SUM(Data!A1:A12)",
    "SUM(Data!A:A)",
    "SUM(Data!B1:B12)",
    "SUM(Total)",
    "SUM(Data!A1,Data!A2)",
    "SUM(1,TRUE)",
    "SUM(Data!30:30)",
    "SUM(Data!A1,1/0)",
    "AVERAGE(Data!A1:A12)",
    "AVERAGE(Data!B1:B12)",
    "AVERAGE(Data!A1:A3,30)",
    "COUNT(1,\"2\",\"x\",TRUE)",
    "COUNTA(Data!C1:C12)",
    "COUNTA(Data!A1:I31)",
    "COUNTBLANK(Data!C1:C12)",
    "COUNTBLANK(Data!A1:A20)",
    "MIN(Data!A1:A12)",
    "MAX(Data!A1:A12)",
    "MIN(Data!B1:B5)",
    "MAX(Data!A1:A12,2000000)",
    "PRODUCT(Data!A1:A3)",
    "PRODUCT(Data!A12,2,3)",
    "MIN(Data!D1:D6)",
    // rounding and arithmetic functions
    "ROUND(2.675,2)",
    "ROUND(-2.5,0)",
    "ROUND(1234.5678,-2)",
    "ROUND(Data!A10,3)",
    "ROUND(1.005,2)",
    "ROUNDUP(3.14159,2)",
    "ROUNDUP(-3.1,0)",
    "ROUNDDOWN(3.999,1)",
    "ROUNDDOWN(-3.999,1)",
    "ROUNDUP(0.1+0.2,1)",
    "INT(-3.5)",
    "INT(7.9)",
    "TRUNC(-3.99)",
    "TRUNC(3.14159,2)",
    "ABS(-5)",
    "ABS(Data!A3)",
    "MOD(10,3)",
    "MOD(-10,3)",
    "MOD(10,-3)",
    "MOD(5.5,2)",
    "MOD(1,0)",
    "POWER(2,10)",
    "POWER(9,0.5)",
    "SQRT(16)",
    "SIGN(-7)",
    "SIGN(0)",
    "SIGN(Data!A1)",
    "ROUND(\"2.5\",0)",
    // logic
    "IF(Data!A1>5,\"big\",\"small\")",
    "IF(Data!A3>5,\"big\")",
    "IF(0,1,2)",
    "IF(\"x\",1,2)",
    "IF(Data!C3,1,2)",
    "IF(TRUE,Data!C3,1)",
    "IF(Data!C5,1,2)",
    "IFERROR(1/0,\"div\")",
    "IFERROR(Data!A1,\"x\")",
    "IFERROR(Data!C5,0)",
    "_xlfn.IFNA(Data!C5,\"na\")",
    "_xlfn.IFNA(1/0,\"na\")",
    "IFERROR(VLOOKUP(\"nope\",Data!G1:G12,1,FALSE),\"missing\")",
    "AND(TRUE,1)",
    "AND(Data!E1:E3)",
    "AND(1,0)",
    "OR(0,0)",
    "OR(Data!E1:E3)",
    "AND(Data!B1:B3)",
    "NOT(0)",
    "NOT(Data!A1)",
    "NOT(\"x\")",
    "TRUE()",
    "FALSE()",
    // conditional aggregates
    "SUMIF(Data!A1:A12,\">5\")",
    "SUMIF(Data!A1:A12,\">=10\")",
    "SUMIF(Data!B1:B12,\"apple\",Data!A1:A12)",
    "SUMIF(Data!B1:B12,\"a*\",Data!A1:A12)",
    "SUMIF(Data!B1:B12,\"?pple\",Data!A1:A12)",
    "SUMIF(Data!A1:A12,5)",
    "SUMIF(Data!A1:A12,\"<>0\")",
    "SUMIF(Data!B1:B12,\"<>apple\",Data!A1:A12)",
    "SUMIF(Data!G1:G12,\"c\",Data!F1:F12)",
    "SUMIF(Data!G1:G12,\"C\",Data!F1)",
    "SUMIFS(Data!A1:A12,Data!A1:A12,\">0\",Data!A1:A12,\"<50\")",
    "SUMIFS(Data!F1:F12,Data!G1:G12,\"<>a\",Data!F1:F12,\">50\")",
    "COUNTIF(Data!A1:A12,\">5\")",
    "COUNTIF(Data!B1:B12,\"*an*\")",
    "COUNTIF(Data!B1:B12,\"APPLE\")",
    "COUNTIF(Data!C1:C12,\"\")",
    "COUNTIF(Data!C1:C12,\"<>\")",
    "COUNTIF(Data!E1:E12,TRUE)",
    "COUNTIF(Data!A1:A12,\"=0\")",
    "COUNTIF(Data!B1:B12,\"x~*y\")",
    "COUNTIF(Data!C1:C12,\"#N/A\")",
    "COUNTIFS(Data!A1:A12,\">0\",Data!F1:F12,\"<=60\")",
    "AVERAGEIF(Data!A1:A12,\">5\")",
    "AVERAGEIF(Data!B1:B12,\"apple*\",Data!A1:A12)",
    "AVERAGEIF(Data!A1:A12,\">1000000000\")",
    "SUMPRODUCT(Data!A1:A5,Data!F1:F5)",
    "SUMPRODUCT((Data!A1:A12>5)*Data!A1:A12)",
    "SUMPRODUCT(Data!A1:A3*2)",
    "SUMPRODUCT((Data!G1:G12=\"c\")*(Data!F1:F12))",
    "SUMPRODUCT(Data!A1:A5,Data!F1:F4)",
    "SUMPRODUCT(Data!B1:B3,Data!F1:F3)",
    // subtotals
    "SUBTOTAL(9,Data!H20:H22)",
    "SUBTOTAL(109,Data!H20:H25)",
    "SUBTOTAL(1,Data!H20:H22)",
    "SUBTOTAL(2,Data!H20:H22)",
    "SUBTOTAL(3,Data!H20:H22)",
    "SUBTOTAL(4,Data!H20:H22)",
    "SUBTOTAL(5,Data!H20:H22)",
    "SUBTOTAL(6,Data!H20:H22)",
    "SUBTOTAL(7,Data!H20:H22)",
    "SUBTOTAL(8,Data!H20:H22)",
    "SUBTOTAL(10,Data!H20:H22)",
    "SUBTOTAL(11,Data!H20:H22)",
    "SUBTOTAL(101,Data!H20:H25)",
    "SUBTOTAL(102,Data!H20:H25)",
    "SUBTOTAL(103,Data!H20:H25)",
    "SUBTOTAL(104,Data!H20:H25)",
    "SUBTOTAL(105,Data!H20:H25)",
    "SUBTOTAL(106,Data!H20:H25)",
    "SUBTOTAL(107,Data!H20:H25)",
    "SUBTOTAL(108,Data!H20:H25)",
    "SUBTOTAL(110,Data!H20:H25)",
    "SUBTOTAL(111,Data!H20:H25)",
    "SUBTOTAL(109,Data!H20:H26)",
    "SUM(Data!H20:H26)",
    // lookups
    "VLOOKUP(30,Data!F1:G12,2,FALSE)",
    "VLOOKUP(35,Data!F1:G12,2)",
    "VLOOKUP(35,Data!F1:G12,2,TRUE)",
    "VLOOKUP(5,Data!F1:G12,2)",
    "VLOOKUP(30,Data!F1:G12,0,FALSE)",
    "VLOOKUP(\"banana\",Data!B1:B12,1,FALSE)",
    "VLOOKUP(\"b*\",Data!B1:B12,1,FALSE)",
    "VLOOKUP(1000,Data!F1:G12,2,TRUE)",
    "HLOOKUP(3,Data!A30:E31,2,FALSE)",
    "HLOOKUP(3.5,Data!A30:E31,2)",
    "HLOOKUP(9,Data!A30:E31,2,FALSE)",
    "INDEX(Data!A1:A12,3)",
    "INDEX(Data!F1:G12,2,2)",
    "INDEX(Data!A30:E31,2,3)",
    "INDEX(Data!A30:E30,4)",
    "SUM(INDEX(Data!F1:G12,0,1))",
    "ROW(INDEX(Data!A1:A12,5))",
    "MATCH(30,Data!F1:F12,0)",
    "MATCH(35,Data!F1:F12)",
    "MATCH(35,Data!F1:F12,1)",
    "MATCH(\"cherry\",Data!B1:B12,0)",
    "MATCH(\"CH*\",Data!B1:B12,0)",
    "MATCH(999,Data!F1:F12,0)",
    "MATCH(4,Data!A30:E30,0)",
    "MATCH(5,Data!F1:F12)",
    "MATCH(35,Data!I1:I5,-1)",
    "CHOOSE(2,\"a\",\"b\",\"c\")",
    "CHOOSE(4,\"a\",\"b\",\"c\")",
    "SUM(CHOOSE(1,Data!A1:A3,Data!A4:A6))",
    // text
    "CONCATENATE(Data!B1,\" \",Data!B2)",
    "_xlfn.CONCAT(Data!B1:B3)",
    "_xlfn.CONCAT(Data!A1:A3,\"-\")",
    "_xlfn.TEXTJOIN(\", \",TRUE,Data!B1:B4)",
    "_xlfn.TEXTJOIN(\"/\",TRUE,\"a\",\"\",\"b\")",
    "LEFT(\"hello\",2)",
    "LEFT(\"hello\")",
    "LEFT(Data!B7,3)",
    "RIGHT(\"hello\",3)",
    "RIGHT(12345,2)",
    "MID(\"hello world\",7,5)",
    "MID(\"abc\",5,2)",
    "MID(\"abc\",0,1)",
    "LEN(Data!B5)",
    "LEN(Data!B7)",
    "LEN(12.5)",
    "UPPER(Data!B7)",
    "LOWER(\"HeLLo\")",
    "PROPER(\"hello wORLD-foo bar\")",
    "PROPER(Data!B7)",
    "TRIM(Data!B5)",
    "SUBSTITUTE(\"a-b-c\",\"-\",\"+\")",
    "SUBSTITUTE(\"a-b-c\",\"-\",\"+\",2)",
    "SUBSTITUTE(\"aaa\",\"a\",\"bb\")",
    "REPLACE(\"abcdef\",2,3,\"X\")",
    "REPLACE(\"abc\",5,1,\"Z\")",
    "FIND(\"b\",\"abcb\")",
    "FIND(\"B\",\"abcb\")",
    "FIND(\"b\",\"abcb\",3)",
    "SEARCH(\"B\",\"abcb\")",
    "SEARCH(\"c*b\",\"abcb\")",
    "SEARCH(\"?c\",\"abcb\")",
    "SEARCH(\"z\",\"abc\")",
    "VALUE(\"42\")",
    "VALUE(\" 3.5 \")",
    "VALUE(\"abc\")",
    "VALUE(\"50%\")",
    "VALUE(Data!B6)",
    "TEXT(1234.567,\"0.00\")",
    "TEXT(1234.567,\"#,##0\")",
    "TEXT(0.256,\"0.0%\")",
    "TEXT(Data!D1,\"dd.mm.yyyy\")",
    "TEXT(Data!D1,\"yyyy-mm-dd\")",
    "TEXT(42,\"000\")",
    "TEXT(-5,\"0.0\")",
    "TEXT(\"abc\",\"0.00\")",
    "TEXT(Data!D6,\"hh:mm\")",
    // dates
    "DATE(2024,2,29)",
    "DATE(2023,14,1)",
    "DATE(2024,3,0)",
    "DATE(99,1,1)",
    "DATE(2024,1,-5)",
    "YEAR(Data!D1)",
    "MONTH(Data!D1)",
    "DAY(Data!D1)",
    "YEAR(45351)",
    "DAY(DATE(2024,3,0))",
    "WEEKDAY(Data!D1)",
    "WEEKDAY(Data!D1,2)",
    "WEEKDAY(Data!D1,3)",
    "WEEKDAY(45000,11)",
    "WEEKDAY(45000,16)",
    "EDATE(Data!D3,1)",
    "EDATE(DATE(2024,1,31),1)",
    "EDATE(DATE(2024,3,31),-1)",
    "EOMONTH(Data!D1,0)",
    "EOMONTH(DATE(2024,1,15),1)",
    "EOMONTH(DATE(2024,1,15),-13)",
    "DATEDIF(DATE(2000,1,15),DATE(2024,3,10),\"Y\")",
    "DATEDIF(DATE(2000,1,15),DATE(2024,3,10),\"M\")",
    "DATEDIF(DATE(2000,1,15),DATE(2024,3,10),\"D\")",
    "DATEDIF(DATE(2000,1,15),DATE(2024,3,10),\"YM\")",

    "DATEDIF(DATE(2020,1,5),DATE(2020,3,20),\"MD\")",
    "MONTH(Data!D6)",
    // information and positions
    "ISBLANK(Data!C3)",
    "ISBLANK(Data!C1)",
    "ISBLANK(\"\")",
    "ISNUMBER(Data!A1)",
    "ISNUMBER(Data!B6)",
    "ISTEXT(Data!B6)",
    "ISTEXT(Data!C3)",
    "ISERROR(Data!C5)",
    "ISERROR(1/0)",
    "ISERROR(1)",
    "ISNA(Data!C5)",
    "ISNA(1/0)",
    "NA()",
    "ISNA(NA())",
    "ROW()",
    "ROW(Data!C7)",
    "ROW(Data!A3:B9)",
    "ROWS(Data!A1:C12)",
    "COLUMN()",
    "COLUMN(Data!D5)",
    "COLUMNS(Data!A1:C12)",
    "ROWS(Data!A:A)",
    "COLUMNS(Data!1:1)",
    // other sheets, names, the formula's own sheet
    "'REPORT (2)'!A1*2",
    "SUM('REPORT (2)'!A2:A4)",
    "Rate*2",
    "Total",
    "NoSuchName",
    "Data!A1:A12",
    "#REF!+1",
    "A1+A2",
    "A3*A4",
    "SUM(A1:A10)",
    "B1",
    "B2*2",
    "SUM(Data!A1:A12)/COUNT(Data!A1:A12)",
    "ROUND(AVERAGE(Data!F1:F12),1)",
    "IF(SUM(Data!A1:A5)>30,\"over\",\"under\")&\" \"&COUNT(Data!A1:A5)",
    "\"Total: \"&TEXT(SUM(Data!A1:A5),\"0.00\")",
    "COUNTIF(Data!C1:C12,\">1\")",
    "SUM(Data!A1:A3 )",
    "MAX(Data!F:F)-MIN(Data!F:F)",
    "SUMIF(Data!F:F,\">=100\")",
    // numbers at the limits
    "PRODUCT(1E+150,1E+160)",
    "IFERROR(PRODUCT(1E+150,1E+160),\"big\")",
    "ISNUMBER(PRODUCT(1E+150,1E+160))",
    "1E+308*10",
    "SUM(1E+308,1E+308)",
    "POWER(10,400)",
    "\"v\"&0.00001",
    "\"v\"&-0.00005",
    "TEXT(1/3,\"General\")",
    "TEXT(Data!A10,\"General\")",
    "100000*1",
    "10000000+0",
    "ROUND(2.5,100)",
    "ROUND(2.5,-400)",
    "MID(\"abc\",30000,1)&\"|\"",
    "MID(\"abc\",2,30000)",
    "LEFT(\"abc\",2000000000)",
    "REPLACE(\"abc\",2000000000,1,\"x\")",
    "SUBSTITUTE(\"aa\",\"a\",\"b\",2000000000)",
    "CHOOSE(1E+10,1,2)",
    "SUBTOTAL(1E+10,Data!A1:A3)",
    "WEEKDAY(2957003,2)",
    "COUNTIF(Data!B1:B12,\"x~*y\")",
    "DATE(2024,1,31)",
    // order statistics
    "MEDIAN(Data!A1:A12)",
    "MEDIAN(Data!F1:F11)",
    "MEDIAN(3,1,2)",
    "LARGE(Data!A1:A12,2)",
    "SMALL(Data!A1:A12,3)",
    "RANK(42,Data!A1:A12)",
    "RANK(42,Data!A1:A12,1)",
    "_xlfn.RANK.EQ(3,Data!J1:J6)",
    "_xlfn.RANK.AVG(3,Data!J1:J6)",
    "_xlfn.RANK.AVG(3,Data!J1:J6,1)",
    "MODE(Data!J1:J6)",
    "_xlfn.MODE.SNGL(Data!J1:J6,7)",
    "PERCENTILE(Data!F1:F12,0.3)",
    "_xlfn.PERCENTILE.INC(Data!A1:A12,0.9)",
    "_xlfn.PERCENTILE.EXC(Data!F1:F12,0.25)",
    "QUARTILE(Data!A1:A12,1)",
    "_xlfn.QUARTILE.INC(Data!F1:F12,3)",
    "_xlfn.QUARTILE.EXC(Data!F1:F12,1)",
    "_xlfn.STDEV.S(Data!A1:A5)",
    "_xlfn.STDEV.P(Data!F1:F12)",
    "_xlfn.VAR.S(Data!A1:A5)",
    "_xlfn.VAR.P(Data!F1:F12)",
    "AVERAGEIFS(Data!F1:F12,Data!G1:G12,\"c\")",
    "AVERAGEIFS(Data!F1:F12,Data!A1:A12,\">5000000\")",
    "_xlfn.MAXIFS(Data!F1:F12,Data!A1:A12,\">5\")",
    "_xlfn.MINIFS(Data!F1:F12,Data!A1:A12,\">5\",Data!F1:F12,\"<100\")",
    "_xlfn.MAXIFS(Data!F1:F12,Data!A1:A12,\">5000000\")",
    "COUNTIFS(Data!D1:D6,\">=\"&DATE(2020,1,1),Data!D1:D6,\"<\"&DATE(2024,1,1))",
    "SUMIFS(Data!A1:A6,Data!D1:D6,\">\"&Data!D2)",
    // running totals and repeated lookups, which the evaluation serves from what it kept
    "SUM(Data!$A$1:A3)",
    "SUM(Data!$A$1:A9)",
    "SUM(Data!$A$1:A12)",
    "AVERAGE(Data!$A$1:A6)",
    "MAX(Data!$A$1:A6)",
    "MIN(Data!$A$1:A8)",
    "COUNTA(Data!$C$1:C3)",
    "COUNTA(Data!$C$1:C2)",
    "SUM(Data!$C$1:C3)",
    "COUNT(Data!$C$1:C3)",
    "MATCH(30,Data!F:F,0)",
    "MATCH(110,Data!F:F,0)",
    "MATCH(115,Data!F:F,0)",
    "MATCH(\"C\",Data!G:G,0)",
    "VLOOKUP(\"apple\",Data!B:B,1,FALSE)",
    "VLOOKUP(\"MANGO\",Data!B:B,1,FALSE)",
    // rounding to multiples, logarithms, angles
    "CEILING(2.3,1)",
    "CEILING(-2.5,2)",
    "CEILING(-2.5,-2)",
    "CEILING(0.3,0.1)",
    "_xlfn.CEILING.MATH(-2.5)",
    "_xlfn.CEILING.MATH(-2.5,2,1)",
    "_xlfn.CEILING.MATH(24.3,5)",
    "FLOOR(2.7,1)",
    "FLOOR(-2.5,2)",
    "FLOOR(-2.5,-2)",
    "_xlfn.FLOOR.MATH(-2.5)",
    "_xlfn.FLOOR.MATH(-2.5,2,1)",
    "_xlfn.FLOOR.MATH(24.3,5)",
    "MROUND(10,3)",
    "MROUND(-10,-3)",
    "MROUND(1.3,0.2)",
    "EVEN(1.5)",
    "EVEN(-1.5)",
    "EVEN(0)",
    "ODD(1.5)",
    "ODD(-2)",
    "ODD(0)",
    "PI()",
    "LN(10)",
    "LOG(8,2)",
    "LOG(100)",
    "LOG10(1000)",
    "EXP(1)",
    "RADIANS(180)",
    "DEGREES(PI())",
    "SIN(PI()/6)",
    "COS(0)",
    "TAN(PI()/4)",
    "SIN(Data!A1)",
    // text
    "EXACT(\"abc\",\"ABC\")",
    "EXACT(Data!B1,\"apple\")",
    "REPT(\"ab\",3)",
    "REPT(\"x\",0)&\"|\"",
    "CHAR(65)",
    "CODE(\"A\")",
    "CLEAN(\"a\"&CHAR(9)&\"b\")",
    "T(Data!B1)",
    "T(Data!A1)&\"|\"",
    "FIXED(1234.567)",
    "FIXED(1234.567,1)",
    "FIXED(-1234.567,-2)",
    "FIXED(1234.567,2,TRUE)",
    "VALUE(\"12:30\")",
    "VALUE(\"1E3\")",
    // information
    "ISERR(Data!C5)",
    "ISERR(1/0)",
    "ISLOGICAL(Data!E1)",
    "ISLOGICAL(1)",
    "ISNONTEXT(Data!B1)",
    "ISNONTEXT(Data!C3)",
    "ISEVEN(4)",
    "ISEVEN(-3.5)",
    "ISODD(Data!A1)",
    "ERROR.TYPE(Data!C5)",
    "ERROR.TYPE(1/0)",
    "ERROR.TYPE(1)",
    "N(Data!A1)",
    "N(Data!B1)",
    "N(Data!E1)",
    "N(Data!C5)",
    // times and working days
    "TIME(12,30,15)",
    "TIME(1,-30,0)",
    "TIME(25,0,0)",
    "WEEKNUM(DATE(2021,1,3),21)",
    "HOUR(Data!D6)",
    "MINUTE(Data!D6)",
    "SECOND(TIME(1,2,3))",
    "HOUR(0.75)",
    "_xlfn.DAYS(Data!D1,Data!D2)",
    "YEARFRAC(Data!D2,Data!D1,3)",
    "YEARFRAC(DATE(2020,1,31),DATE(2021,3,31))",
    "YEARFRAC(DATE(2020,7,15),DATE(2020,1,15),2)",
    "YEARFRAC(DATE(2020,1,31),DATE(2020,3,31),4)",
    "NETWORKDAYS(DATE(2024,1,1),DATE(2024,1,31))",
    "NETWORKDAYS(DATE(2024,1,31),DATE(2024,1,1))",
    "NETWORKDAYS(Data!D2,Data!D1,Data!D3:D5)",
    "WORKDAY(DATE(2024,1,5),1)",
    "WORKDAY(DATE(2024,1,8),-6)",
    "WORKDAY(Data!D1,10,Data!D3:D5)",
    "WEEKNUM(DATE(2024,1,6))",
    "WEEKNUM(DATE(2024,1,7),2)",
    "WEEKNUM(Data!D1)",
    "_xlfn.ISOWEEKNUM(DATE(2021,1,3))",
    "_xlfn.ISOWEEKNUM(DATE(2020,12,31))",
    "_xlfn.ISOWEEKNUM(DATE(2024,12,30))",
    // choices
    "_xlfn.IFS(Data!A1>50,\"a\",Data!A1>5,\"b\")",
    "_xlfn.IFS(FALSE,1)",
    "_xlfn.SWITCH(Data!A1,5,\"five\",10,\"ten\")",
    "_xlfn.SWITCH(\"B\",\"a\",1,\"b\",2)",
    "_xlfn.SWITCH(3,1,\"x\",2,\"y\")",
    "_xlfn.SWITCH(3,1,\"x\",\"none\")",
    "_xlfn.XOR(TRUE,FALSE,TRUE)",
    "_xlfn.XOR(Data!E1:E5)",
    "LOOKUP(35,Data!F1:F12,Data!G1:G12)",
    "LOOKUP(35,Data!F1:G12)",
    "LOOKUP(3,Data!A30:E31)",
    "LOOKUP(5,Data!F1:F12)",
    "LOOKUP(\"c\",Data!G1:G5)",
};

// Formulas left without a value on purpose, since programs compute them differently: the engine
// must store none (Calc's value is shown for the record). Sheet "F", column C.
const char* const kGaps[] = {
    "COUNTIF(Data!A1:A12,\">\"&(1/0))",
    "FIND(\"\",\"abc\")",
    "SEARCH(\"\",\"abc\")",
    "\"x\"&1E+20",
    "\"v\"&0.000001",
    "TEXT(1E+20,\"General\")",
    "COUNTIF(Data!B1:B12,\"a~pple\")",
    "TEXT(1E+308,\"dddd\")",
    "LEN("
    "\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
    "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
    "xx"
    "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\")",
    "WEEKDAY(45000,1E+10)",
    "WEEKDAY(1E+308)",
    "WEEKDAY(45000,99)",
    "WEEKDAY(45000,0)",
    "ROUND(2.5,1E+10)",
    "MID(\"abc\",1E+10,1)&\"|\"",
    "MID(\"abc\",2000000000,1)&\"|\"",
    "LEFT(\"abc\",1E+300)",
    // arguments outside a function's domain, and what the programs count differently
    "LARGE(Data!F1:F12,13)",
    "RANK(99,Data!F1:F12)",
    "_xlfn.MODE.SNGL(Data!F1:F12)",
    "MODE(1,1,2,2)",
    "PERCENTILE(Data!F1:F12,1.5)",
    "CEILING(2.5,-2)",
    "MROUND(5,-2)",
    "LN(0)",
    "CHAR(0)",
    "CHAR(200)",
    "CODE(\"\")",
    "ISEVEN(Data!C3)",
    "YEARFRAC(DATE(2024,1,1),DATE(2024,6,1),1)",
    "WEEKNUM(DATE(2024,1,1),11)",
};

// Sheet "F" column B: formulas that read other formulas and each other in a chain.
const char* const kChain[][2] = {
    {"B1", "A1*2+A2"}, {"B2", "B1+B3"}, {"B3", "SUM(B4:B6)"},
    {"B4", "1"},       {"B5", "B4+1"},  {"B6", "B5*B5"},
};

// Escapes the XML special characters for text placed in element content. `&` is replaced first, so
// the ampersands of the entities added after it are not escaped again. For example, the formula
// SUMIF(Data!A1:A12,">5") is written as SUMIF(Data!A1:A12,&quot;&gt;5&quot;).
QByteArray escape(const QByteArray& s)
{
    QByteArray out = s;
    out.replace('&', "&amp;").replace('<', "&lt;").replace('>', "&gt;").replace('"', "&quot;");
    return out;
}

// Writes one <c> element from a reference, a type code and a value. "n" and "b" put the value
// unescaped in <v>. "s" writes an inline string with xml:space="preserve", so the leading,
// trailing and doubled spaces of Data!B5 reach the file. "e" stores an error value. Any other
// code, here "f", writes a formula with no <v>, so the cell carries no stored value that a reader
// could fall back on.
QByteArray cellXml(const QByteArray& ref, const QByteArray& type, const QByteArray& value)
{
    if (type == "n")
        return "<c r=\"" + ref + "\"><v>" + value + "</v></c>";
    if (type == "s")
        return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" +
               escape(value) + "</t></is></c>";
    if (type == "b")
        return "<c r=\"" + ref + "\" t=\"b\"><v>" + value + "</v></c>";
    if (type == "e")
        return "<c r=\"" + ref + "\" t=\"e\"><v>" + escape(value) + "</v></c>";
    return "<c r=\"" + ref + "\"><f>" + escape(value) + "</f></c>";
}

// Gets the row number of an A1-style reference by skipping the leading letters and parsing the
// rest, so "AB12" gives 12. A reference with no digits gives 0.
int rowOf(const QByteArray& ref)
{
    int i = 0;
    while (i < ref.size() && !std::isdigit(static_cast<unsigned char>(ref[i])))
        ++i;
    return ref.mid(i).toInt();
}

// A worksheet of the cells (row by row as given; rows listed in `hidden` are hidden).
QByteArray sheetXml(std::vector<std::array<QByteArray, 3>> cells, const QList<int>& hidden = {})
{
    // Worksheet rows must come in ascending order. The test passes all of column A's formulas,
    // then column B's, then column C's. The stable sort merges them by row while each row keeps
    // the order it was given, A before B before C. Callers must therefore list the cells of a row
    // in column order.
    std::stable_sort(cells.begin(), cells.end(),
                     [](const auto& a, const auto& b) { return rowOf(a[0]) < rowOf(b[0]); });
    QByteArray rows;
    // Zero means no <row> is open yet; real rows start at 1, so the first cell with a row number
    // opens one.
    int current = 0;
    for (const auto& c : cells) {
        const int r = rowOf(c[0]);
        if (r != current) {
            if (current)
                rows += "</row>";
            rows += "<row r=\"" + QByteArray::number(r) + "\"" +
                    (hidden.contains(r) ? QByteArray(" hidden=\"1\"") : QByteArray()) + ">";
            current = r;
        }
        rows += cellXml(c[0], c[1], c[2]);
    }
    // Closes the last open row; with no cells, no <row> was opened and sheetData stays empty.
    if (current)
        rows += "</row>";
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
           R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)" +
           rows + "</sheetData></worksheet>";
}

// Assembles the package parts: content types, package and workbook relationships, a workbook with
// sheets "F", "Data" and "REPORT (2)" in that order, a minimal style sheet and three worksheets.
// Sheet "F" gets the given formulas, "Data" the kData table and "REPORT (2)" the kReport2 numbers.
templatekit::Parts fixture(bool date1904, const std::vector<std::array<QByteArray, 3>>& formulas)
{
    // Copies the C tables into the vector form that sheetXml sorts.
    std::vector<std::array<QByteArray, 3>> data, report, f;
    for (const auto& c : kData)
        data.push_back({c[0], c[1], c[2]});
    for (const auto& c : kReport2)
        report.push_back({c[0], c[1], c[2]});
    // The content-type prefix shared by the workbook, styles and worksheet overrides; each
    // override appends its own kind.
    const QByteArray ct = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    templatekit::Parts p;
    p.emplace_back(
        "[Content_Types].xml",
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="xml" ContentType="application/xml"/>)"
        R"(<Override PartName="/xl/workbook.xml" ContentType=")" +
            ct +
            R"(sheet.main+xml"/>)"
            R"(<Override PartName="/xl/styles.xml" ContentType=")" +
            ct +
            R"(styles+xml"/>)"
            R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType=")" +
            ct +
            R"(worksheet+xml"/>)"
            R"(<Override PartName="/xl/worksheets/sheet2.xml" ContentType=")" +
            ct +
            R"(worksheet+xml"/>)"
            R"(<Override PartName="/xl/worksheets/sheet3.xml" ContentType=")" +
            ct + R"(worksheet+xml"/></Types>)");
    p.emplace_back(
        "_rels/.rels",
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type=")" +
            rel + R"(officeDocument" Target="xl/workbook.xml"/></Relationships>)");
    // date1904 picks the workbook's date system, so in the second run DATE() gives other serial
    // numbers and the day numbers in Data!D stand for other dates. Rate (one cell) and Total
    // (Data!A1:A12) serve formulas such as "Rate*2" and "SUM(Total)". fullCalcOnLoad asks a
    // reading program to compute every formula on open, and the test later checks that the saved
    // file still carries it.
    p.emplace_back(
        "xl/workbook.xml",
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)" +
            QByteArray(date1904 ? R"(<workbookPr date1904="1"/>)" : "<workbookPr/>") +
            R"(<sheets><sheet name="F" sheetId="1" r:id="rId1"/><sheet name="Data" sheetId="2" r:id="rId2"/>)"
            R"x(<sheet name="REPORT (2)" sheetId="3" r:id="rId3"/></sheets>)x"
            R"x(<definedNames><definedName name="Rate">'REPORT (2)'!$B$7</definedName>)x"
            R"(<definedName name="Total">Data!$A$1:$A$12</definedName></definedNames>)"
            R"(<calcPr fullCalcOnLoad="1"/></workbook>)");
    p.emplace_back(
        "xl/_rels/workbook.xml.rels",
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type=")" +
            rel +
            R"(worksheet" Target="worksheets/sheet1.xml"/>)"
            R"(<Relationship Id="rId2" Type=")" +
            rel +
            R"(worksheet" Target="worksheets/sheet2.xml"/>)"
            R"(<Relationship Id="rId3" Type=")" +
            rel +
            R"(worksheet" Target="worksheets/sheet3.xml"/>)"
            R"(<Relationship Id="rId4" Type=")" +
            rel + R"(styles" Target="styles.xml"/></Relationships>)");
    // One font, one fill, one border and one cell format, so every fixture cell has format 0,
    // General.
    p.emplace_back(
        "xl/styles.xml",
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
        R"(<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>)"
        R"(<fills count="1"><fill><patternFill patternType="none"/></fill></fills>)"
        R"(<borders count="1"><border/></borders>)"
        R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
        R"(<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs>)"
        R"(</styleSheet>)");
    // The part numbers follow the sheet order in workbook.xml: sheet1 is "F", sheet2 is "Data" and
    // sheet3 is "REPORT (2)".
    p.emplace_back("xl/worksheets/sheet1.xml", sheetXml(formulas));
    // Row 23 (H23 = 16) is hidden, so SUBTOTAL(109,Data!H20:H25) sums 4+8+15+23+42 = 92, where SUM
    // over the same cells gives 108. H26's own SUBTOTAL (27) is skipped by
    // SUBTOTAL(109,Data!H20:H26), which still gives 92, but SUM(Data!H20:H26) counts it and gives
    // 135.
    p.emplace_back("xl/worksheets/sheet2.xml", sheetXml(data, {23}));
    p.emplace_back("xl/worksheets/sheet3.xml", sheetXml(report));
    return p;
}

// Column `column` of sheet "F" as openpyxl reads its stored values: [type, value] per row.
QJsonArray storedValues(const QString& path, const QString& column)
{
    // Opens the workbook with data_only=True, so openpyxl returns each cell's stored value instead
    // of its formula. It prints rows 1 to 1000 of one column (%2 sets both min_col and max_col) as
    // [type, value] pairs, and a cell with no value gives null. A cell openpyxl takes for a date
    // is turned back into its serial number with the workbook's own epoch and typed "n", so both
    // date systems compare plain numbers.
    const QString script = QStringLiteral(R"(
import sys, json, warnings
warnings.simplefilter('ignore')
import openpyxl
wb = openpyxl.load_workbook(open(sys.argv[1], 'rb'), data_only=True)
ws = wb['F']
from openpyxl.utils.datetime import to_excel
import datetime
def plain(v):
    # a number Calc shows as a date is still the number
    if isinstance(v, (datetime.datetime, datetime.date, datetime.time, datetime.timedelta)):
        return to_excel(v, wb.epoch)
    return v
out = [['n' if c.is_date else c.data_type, plain(c.value)] for (c,) in ws.iter_rows(min_row=1, max_row=%1, min_col=%2, max_col=%2)]
print(json.dumps(out))
)")
                               .arg(1000)
                               .arg(column);
    // The script takes the workbook path as its first argument and prints one JSON array, which is
    // taken from the parsed document.
    return templatekit::runPython(script, path).array();
}

// Why the two stored values differ, or an empty text when they are the same value.
QString difference(const QJsonArray& ours, const QJsonArray& calc)
{
    // Index 0 of each pair is the type code as the script printed it, and index 1 is the value.
    const QString ot = ours.at(0).toString(), ct = calc.at(0).toString();
    const QJsonValue ov = ours.at(1), cv = calc.at(1);
    // an empty text reads as None, as Calc's own does
    if (ot == QLatin1String("str") && ct == QLatin1String("str") && ov.toString().isEmpty() &&
        cv.toString().isEmpty())
        return QString();
    // A null on our side means the engine stored nothing where Calc computed a value; the message
    // keeps Calc's type and value. A null only on Calc's side falls through to the checks below.
    if (ov.isNull())
        return QStringLiteral("no stored value (%1; Calc: %2 %3)")
            .arg(ot, ct, cv.toVariant().toString());
    // Calc stores a boolean result as the number 1 or 0 with a boolean format
    const auto asNumber = [](const QString& type, const QJsonValue& v, double* n) {
        if (type == QLatin1String("n") && v.isDouble()) {
            *n = v.toDouble();
            return true;
        }
        if (type == QLatin1String("b") && v.isBool()) {
            *n = v.toBool() ? 1 : 0;
            return true;
        }
        return false;
    };
    double a = 0, b = 0;
    // Two booleans are compared as booleans.
    if (ot == QLatin1String("b") && ct == QLatin1String("b"))
        return ov.toBool() == cv.toBool() ? QString() : QStringLiteral("another boolean");
    // When either side is numeric, the types must match, with one exception: our boolean may meet
    // Calc's number, so TRUE against 1 passes. Our number against Calc's boolean, or a number
    // against text, is reported with both types and values.
    if (ot == QLatin1String("n") || ct == QLatin1String("n")) {
        const bool sameType = ot == ct || (ot == QLatin1String("b") && ct == QLatin1String("n"));
        if (!sameType || !asNumber(ot, ov, &a) || !asNumber(ct, cv, &b))
            return QStringLiteral("%1 %2 against Calc's %3 %4")
                .arg(ot, ov.toVariant().toString(), ct, cv.toVariant().toString());
        // Exact equality first, then a tolerance of 1e-9 times the larger magnitude. For example,
        // 0.1+0.2 stored as 0.30000000000000004 differs from Calc's 0.3 by about 6e-17, well under
        // 3e-10, and passes; 0.3 against 0.3001 fails.
        if (a == b || std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b)))
            return QString();
        // Seventeen significant digits are enough to show that two doubles differ.
        return QStringLiteral("%1 against Calc's %2").arg(a, 0, 'g', 17).arg(b, 0, 'g', 17);
    }
    // Texts and errors must agree in type and in every character, case included.
    if (ot != ct || ov.toString() != cv.toString())
        return QStringLiteral("%1 \"%2\" against Calc's %3 \"%4\"")
            .arg(ot, ov.toString(), ct, cv.toString());
    return QString();
}

}  // namespace

// One data-driven test that runs the whole engine-against-Calc comparison per row.
class FormulaOracleTest : public QObject {
    Q_OBJECT

private slots:
    void valuesAreCalcs_data();
    void valuesAreCalcs();
};

// Runs the same fixture twice, once per date system.
void FormulaOracleTest::valuesAreCalcs_data()
{
    QTest::addColumn<bool>("date1904");
    QTest::newRow("1900 dates") << false;
    QTest::newRow("1904 dates") << true;
}

void FormulaOracleTest::valuesAreCalcs()
{
    QFETCH(bool, date1904);
    // Fails if kFormulas has fewer than 200 entries.
    QVERIFY2(std::size(kFormulas) >= 200, "the table is the test's point");
    QTemporaryDir dir;
    std::vector<std::array<QByteArray, 3>> formulas;
    // kFormulas[i] goes to F!A(i+1), so A1 holds "1+2*3" (7) and A2 holds "(1+2)*3" (9). Entries
    // such as "A1+A2" (16) or "B1" read these cells of sheet F itself.
    for (size_t i = 0; i < std::size(kFormulas); ++i)
        formulas.push_back({"A" + QByteArray::number(qsizetype(i + 1)), "f", kFormulas[i]});
    // kChain keeps its own references in column B. Tracing the chain: B4 = 1, B5 = 2, B6 = 4 and
    // B3 = 7; B1 = A1*2+A2 = 14+9 = 23; and B2 = B1+B3 = 30.
    for (const auto& c : kChain)
        formulas.push_back({c[0], "f", c[1]});
    // kGaps[i] goes to F!C(i+1); column C is the one the gap checks below look at.
    for (size_t i = 0; i < std::size(kGaps); ++i)
        formulas.push_back({"C" + QByteArray::number(qsizetype(i + 1)), "f", kGaps[i]});
    const QString fixturePath = dir.filePath(QStringLiteral("fixture.xlsx"));
    // A false return from writePackage fails the test before the engine or Calc sees the file.
    QVERIFY(templatekit::writePackage(fixturePath, fixture(date1904, formulas)));

    // The engine loads and saves the fixture; ours.xlsx is the copy whose stored values are
    // compared with Calc's.
    WorkbookDocument doc;
    QCOMPARE(doc.load(fixturePath), WorkbookDocument::Status::Ok);
    const QString oursPath = dir.filePath(QStringLiteral("ours.xlsx"));
    QCOMPARE(doc.save(oursPath), WorkbookDocument::Status::Ok);
    QStringList without;
    // Checks the engine's own cells before any comparison, on the sheets at index 0 and 1 ("F" and
    // "Data" by the order in workbook.xml), within {1, 1, 1000, 12}. A cell in column 3 of "F"
    // must hold no value, and any other cell with a formula must hold one, which covers Data!H26
    // too.
    for (int id : {doc.sheetId(0), doc.sheetId(1)})
        for (const auto& [row, column] : doc.cellPositions(id, {1, 1, 1000, 12})) {
            const WorkbookDocument::CellValue v = doc.cellValue(id, row, column);
            const bool gap = id == doc.sheetId(0) && column == 3;
            if (gap && v.kind != WorkbookDocument::CellValue::Empty)
                without << QStringLiteral("a value for the gap =%1").arg(v.formula);
            if (!gap && !v.formula.isEmpty() && v.kind == WorkbookDocument::CellValue::Empty)
                without << QStringLiteral("%1!R%2C%3 =%4")
                               .arg(doc.sheetName(id))
                               .arg(row)
                               .arg(column)
                               .arg(v.formula);
        }
    // Every missing or unexpected value is reported together in one failure message.
    QVERIFY2(without.isEmpty(), qPrintable(without.join(QLatin1Char('\n'))));
    // the gaps are left to readers that calculate
    QVERIFY(doc.partData(QStringLiteral("xl/workbook.xml")).contains("fullCalcOnLoad=\"1\""));

    const QString calcDir = dir.filePath(QStringLiteral("calc"));
    // Calc converts the fixture to xlsx in calcDir, computing every formula as it goes; the
    // converted file keeps the name fixture.xlsx.
    QVERIFY(templatekit::convertWithCalc({fixturePath}, QStringLiteral("xlsx"), calcDir, true));
    const QString calcPath = calcDir + QStringLiteral("/fixture.xlsx");

    // Column 1 holds kFormulas and column 2 holds kChain; column 3, the gaps, is checked
    // separately after this loop.
    for (const QString& column : {QStringLiteral("1"), QStringLiteral("2")}) {
        const QJsonArray ours = storedValues(oursPath, column);
        const QJsonArray calc = storedValues(calcPath, column);
        // Both reads must cover the same rows, so index i names the same cell on each side.
        QCOMPARE(ours.size(), calc.size());
        QStringList failures;
        // Only rows that hold a formula are compared; rows past the table's length hold none.
        const size_t count =
            column == QLatin1String("1") ? std::size(kFormulas) : std::size(kChain);
        for (size_t i = 0; i < count; ++i) {
            const QString why =
                difference(ours.at(qsizetype(i)).toArray(), calc.at(qsizetype(i)).toArray());
            // Each failure names the cell, its formula and the reason returned by difference.
            if (!why.isEmpty())
                failures << QStringLiteral("%1%2 =%3: %4")
                                .arg(column == QLatin1String("1") ? "A" : "B")
                                .arg(i + 1)
                                .arg(QString::fromUtf8(column == QLatin1String("1") ? kFormulas[i]
                                                                                    : kChain[i][1]),
                                     why);
        }
        // Every mismatch is printed before the count is checked, so one run shows all of them
        // rather than only the first.
        for (const QString& failure : failures)
            qWarning().noquote() << failure;
        QCOMPARE(failures.size(), 0);
    }
    // Column 3 is read from both files: each gap must have no stored value in ours, while Calc's
    // value is only logged.
    const QJsonArray ours = storedValues(oursPath, QStringLiteral("3"));
    const QJsonArray calc = storedValues(calcPath, QStringLiteral("3"));
    for (size_t i = 0; i < std::size(kGaps); ++i) {
        QVERIFY(ours.at(qsizetype(i)).toArray().at(1).isNull());
        // Logs the first 40 characters of the formula with Calc's [type, value] pair as compact
        // JSON, for the record.
        qInfo().noquote() << QStringLiteral("gap =%1: Calc stores %2")
                                 .arg(QString::fromUtf8(kGaps[i]).left(40),
                                      QString::fromUtf8(
                                          QJsonDocument(calc.at(qsizetype(i)).toArray())
                                              .toJson(QJsonDocument::Compact)));
    }
}

// No widgets are needed, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(FormulaOracleTest)
#include "tst_formula_oracle.moc"
