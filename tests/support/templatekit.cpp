// SPDX-License-Identifier: MIT
#include "templatekit.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QtDebug>

#include "zip/ziparchive.h"

namespace templatekit {

// Streams the parts into a new zip at path in vector order and stops at the first entry the writer
// rejects; the file is not removed then, so a partly written archive can stay at path while the
// result is false.
bool writePackage(const QString& path, const Parts& parts)
{
    // Declared before the writer, which is handed a pointer to it, so the file outlives the writer
    // and stays open through finish().
    QFile file(path);
    // WriteOnly truncates, so a package left at the same path by an earlier run is replaced rather
    // than appended to.
    if (!file.open(QIODevice::WriteOnly))
        return false;
    sw::zip::ZipWriter writer(&file);
    if (!writer.open())
        return false;
    // Each pair is (entry name, bytes); names go in as given, e.g. "xl/workbook.xml" with no
    // leading slash, and their order is the archive order.
    for (const auto& [name, data] : parts)
        if (!writer.addEntry(name, data.constData(), data.size()))
            return false;
    // Success hinges on finish(), so an archive whose closing step fails counts as not written
    // even after every entry was added.
    return writer.finish();
}

namespace {

// Declaration for each generated XML part; the trailing newline puts the root element on a line of
// its own.
const char* const kDecl = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                          "\n";

// Prefixes a part body with kDecl; the PNG, the VML drawing and the custom XML part are built
// without it.
QByteArray xml(const char* body)
{
    return QByteArray(kDecl) + body;
}

}  // namespace

Parts richTemplate()
{
    Parts p;
    // Parts with extension rels, png or vml take their type from a Default entry, every other XML
    // part named here from an Override; customXml/item1.xml has no Override and falls back to the
    // plain application/xml default.
    p.emplace_back(
        "[Content_Types].xml",
        xml(R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
            R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
            R"(<Default Extension="xml" ContentType="application/xml"/>)"
            R"(<Default Extension="png" ContentType="image/png"/>)"
            R"(<Default Extension="vml" ContentType="application/vnd.openxmlformats-officedocument.vmlDrawing"/>)"
            R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
            R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
            R"(<Override PartName="/xl/worksheets/sheet2.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
            R"(<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)"
            R"(<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>)"
            R"(<Override PartName="/xl/calcChain.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml"/>)"
            R"(<Override PartName="/xl/drawings/drawing1.xml" ContentType="application/vnd.openxmlformats-officedocument.drawing+xml"/>)"
            R"(<Override PartName="/xl/comments1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml"/>)"
            R"(<Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>)"
            R"(</Types>)"));
    // Package-level relationships reach only the workbook and core.xml; every other part is
    // reached through the workbook's or a sheet's or drawing's own relationship file.
    p.emplace_back(
        "_rels/.rels",
        xml(R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
            R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
            R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/>)"
            R"(</Relationships>)"));
    p.emplace_back(
        "docProps/core.xml",
        xml(R"(<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:creator>Template author</dc:creator></cp:coreProperties>)"));
    // Sheet order fixes the zero-based localSheetId, so Print_Area is local to REPORT (index 0)
    // while Total has no localSheetId and is workbook-wide; each sheet's r:id must match an Id in
    // xl/_rels/workbook.xml.rels.
    p.emplace_back(
        "xl/workbook.xml",
        xml(R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
            R"(<workbookPr defaultThemeVersion="124226"/><bookViews><workbookView xWindow="0" yWindow="0" windowWidth="20000" windowHeight="10000" activeTab="0"/></bookViews>)"
            R"(<sheets><sheet name="REPORT" sheetId="1" r:id="rId1"/><sheet name="Data" sheetId="2" r:id="rId2"/></sheets>)"
            R"(<definedNames><definedName name="_xlnm.Print_Area" localSheetId="0">REPORT!$A$1:$D$7</definedName><definedName name="Total">REPORT!$B$5</definedName></definedNames>)"
            R"(<calcPr calcId="145621"/></workbook>)"));
    // Targets resolve against xl/, so rId6's "../customXml/item1.xml" names the root-level part
    // added last; rId1 and rId2 must stay paired with the sheets' r:id values in workbook.xml.
    p.emplace_back(
        "xl/_rels/workbook.xml.rels",
        xml(R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
            R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
            R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet2.xml"/>)"
            R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
            R"(<Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)"
            R"(<Relationship Id="rId5" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/calcChain" Target="calcChain.xml"/>)"
            R"(<Relationship Id="rId6" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/customXml" Target="../customXml/item1.xml"/>)"
            R"(</Relationships>)"));
    // Cell formats the sheets use by index: s="1" is the bold 14-point font, s="2" a thin border
    // on all four sides, s="3" that border plus custom number format 164; dxf 0, a red font, is
    // the one the conditional format on B3:B4 names.
    p.emplace_back(
        "xl/styles.xml",
        xml(R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
            R"(<numFmts count="1"><numFmt numFmtId="164" formatCode="#,##0.00"/></numFmts>)"
            R"(<fonts count="2"><font><sz val="11"/><name val="Calibri"/></font><font><b/><sz val="14"/><name val="Calibri"/></font></fonts>)"
            R"(<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>)"
            R"(<borders count="2"><border><left/><right/><top/><bottom/><diagonal/></border>)"
            R"(<border><left style="thin"/><right style="thin"/><top style="thin"/><bottom style="thin"/><diagonal/></border></borders>)"
            R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
            R"(<cellXfs count="4"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>)"
            R"(<xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="0" applyFont="1"/>)"
            R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="1" xfId="0" applyBorder="1"/>)"
            R"(<xf numFmtId="164" fontId="0" fillId="0" borderId="1" xfId="0" applyNumberFormat="1" applyBorder="1"/></cellXfs>)"
            R"(<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>)"
            R"(<dxfs count="1"><dxf><font><color rgb="FFFF0000"/></font></dxf></dxfs>)"
            R"(</styleSheet>)"));
    // Indices are zero-based: 0 is the title, 5 to 8 the markers ~NAME to ~CITY, 9 "Footer", 10 a
    // two-run rich text whose second run keeps its leading space through xml:space, 11 "Link";
    // count and uniqueCount must both follow any change.
    p.emplace_back(
        "xl/sharedStrings.xml",
        xml(R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="12" uniqueCount="12">)"
            R"(<si><t>Monthly report</t></si><si><t>Name</t></si><si><t>Amount</t></si><si><t>Date</t></si><si><t>City</t></si>)"
            R"(<si><t>~NAME</t></si><si><t>~AMOUNT</t></si><si><t>~DATE</t></si><si><t>~CITY</t></si><si><t>Footer</t></si>)"
            R"(<si><r><rPr><b/></rPr><t>Bold</t></r><r><t xml:space="preserve"> and plain</t></r></si><si><t>Link</t></si>)"
            R"(</sst>)"));
    // E3 is the shared-formula master with ref E3:E4 and E4 carries only si="0", so a reader must
    // shift B3*2 to B4*2 itself; every cached formula value is 0, and rId1 to rId3 must match
    // sheet1.xml.rels.
    p.emplace_back(
        "xl/worksheets/sheet1.xml",
        xml(R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
            R"(<sheetPr><pageSetUpPr fitToPage="1"/></sheetPr><dimension ref="A1:E7"/>)"
            R"(<sheetViews><sheetView tabSelected="1" workbookViewId="0"><selection activeCell="B3" sqref="B3"/></sheetView></sheetViews>)"
            R"(<sheetFormatPr defaultRowHeight="15"/><cols><col min="1" max="1" width="30.5" customWidth="1"/></cols>)"
            R"(<sheetData>)"
            R"(<row r="1" spans="1:5" ht="30" customHeight="1"><c r="A1" s="1" t="s"><v>0</v></c><c r="B1" s="1"/><c r="C1" s="1"/><c r="D1" s="1"/></row>)"
            R"(<row r="2"><c r="A2" t="s"><v>1</v></c><c r="B2" t="s"><v>2</v></c><c r="C2" t="s"><v>3</v></c><c r="D2" t="s"><v>4</v></c></row>)"
            R"(<row r="3"><c r="A3" s="2" t="s"><v>5</v></c><c r="B3" s="3" t="s"><v>6</v></c><c r="C3" s="2" t="s"><v>7</v></c><c r="D3" s="2" t="s"><v>8</v></c>)"
            R"(<c r="E3"><f t="shared" ref="E3:E4" si="0">B3*2</f><v>0</v></c></row>)"
            R"(<row r="4"><c r="E4"><f t="shared" si="0"/><v>0</v></c></row>)"
            R"(<row r="5"><c r="A5" t="s"><v>9</v></c><c r="B5" s="3"><f>SUM(B3:B4)</f><v>0</v></c></row>)"
            R"(<row r="6"><c r="A6" s="2"/><c r="B6" s="2"/><c r="C6" s="2"/></row>)"
            R"(<row r="7"><c r="A7" t="s"><v>11</v></c><c r="B7"><f>B5</f><v>0</v></c></row>)"
            R"(</sheetData>)"
            R"(<mergeCells count="2"><mergeCell ref="A1:D1"/><mergeCell ref="A6:C6"/></mergeCells>)"
            R"(<conditionalFormatting sqref="B3:B4"><cfRule type="cellIs" dxfId="0" priority="1" operator="greaterThan"><formula>$B$5/2</formula></cfRule></conditionalFormatting>)"
            R"(<dataValidations count="1"><dataValidation type="list" allowBlank="1" showInputMessage="1" showErrorMessage="1" sqref="D3:D4"><formula1>"Berlin,Hamburg"</formula1></dataValidation></dataValidations>)"
            R"(<hyperlinks><hyperlink ref="A7" r:id="rId1"/></hyperlinks>)"
            R"(<printOptions gridLines="1"/><pageMargins left="0.5" right="0.5" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>)"
            R"(<pageSetup paperSize="9" orientation="landscape" fitToHeight="0"/>)"
            R"(<drawing r:id="rId2"/><legacyDrawing r:id="rId3"/></worksheet>)"));
    // rId4 is referenced from nowhere in sheet1.xml: the comments part is tied to the sheet by
    // this relationship alone, while its note shape comes from the VML part of rId3.
    p.emplace_back(
        "xl/worksheets/_rels/sheet1.xml.rels",
        xml(R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
            R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="https://example.org/" TargetMode="External"/>)"
            R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawing" Target="../drawings/drawing1.xml"/>)"
            R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/vmlDrawing" Target="../drawings/vmlDrawing1.vml"/>)"
            R"(<Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments" Target="../comments1.xml"/>)"
            R"(</Relationships>)"));
    // A1 is a cross-sheet formula to REPORT!B5 with cached 0 and A2 is shared string 10, the
    // rich-text entry; this sheet has no relationship file.
    p.emplace_back(
        "xl/worksheets/sheet2.xml",
        xml(R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
            R"(<dimension ref="A1:A2"/><sheetViews><sheetView workbookViewId="0"/></sheetViews><sheetFormatPr defaultRowHeight="15"/>)"
            R"(<sheetData><row r="1"><c r="A1"><f>REPORT!B5</f><v>0</v></c></row><row r="2"><c r="A2" t="s"><v>10</v></c></row></sheetData>)"
            R"(<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/></worksheet>)"));
    // i is the one-based sheet index, so the two entries are REPORT!B5 and Data!A1; the formulas
    // in E3, E4 and B7 are not listed.
    p.emplace_back(
        "xl/calcChain.xml",
        xml(R"(<calcChain xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><c r="B5" i="1"/><c r="A1" i="2"/></calcChain>)"));
    // Anchor cells are zero-based: column 1, row 7 to column 3, row 9 is B8 to D10; the extent of
    // 952500 by 381000 EMU is 100 by 40 pixels at 9525 EMU per pixel; r:embed rId1 resolves
    // through drawing1.xml.rels.
    p.emplace_back(
        "xl/drawings/drawing1.xml",
        xml(R"(<xdr:wsDr xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main">)"
            R"(<xdr:twoCellAnchor editAs="oneCell"><xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>7</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from>)"
            R"(<xdr:to><xdr:col>3</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>9</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>)"
            R"(<xdr:pic><xdr:nvPicPr><xdr:cNvPr id="2" name="Picture 1"/><xdr:cNvPicPr><a:picLocks noChangeAspect="1"/></xdr:cNvPicPr></xdr:nvPicPr>)"
            R"(<xdr:blipFill><a:blip xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" r:embed="rId1"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill>)"
            R"(<xdr:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="952500" cy="381000"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic>)"
            R"(<xdr:clientData/></xdr:twoCellAnchor></xdr:wsDr>)"));
    // The target is relative to xl/drawings/, so it names xl/media/image1.png, the part added
    // next.
    p.emplace_back(
        "xl/drawings/_rels/drawing1.xml.rels",
        xml(R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
            R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="../media/image1.png"/>)"
            R"(</Relationships>)"));
    // a 1 x 1 transparent PNG
    p.emplace_back("xl/media/image1.png",
                   QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4"
                                          "2mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg=="));
    // Note shape for the comment: x:Row 2 and x:Column 0 are zero-based and match the comment on
    // A3, and visibility:hidden keeps it out of view.
    p.emplace_back(
        "xl/drawings/vmlDrawing1.vml",
        QByteArray(
            R"(<xml xmlns:v="urn:schemas-microsoft-com:vml" xmlns:o="urn:schemas-microsoft-com:office:office" xmlns:x="urn:schemas-microsoft-com:office:excel">)"
            R"(<o:shapelayout v:ext="edit"><o:idmap v:ext="edit" data="1"/></o:shapelayout>)"
            R"(<v:shapetype id="_x0000_t202" coordsize="21600,21600" o:spt="202" path="m,l,21600r21600,l21600,xe"><v:stroke joinstyle="miter"/><v:path gradientshapeok="t" o:connecttype="rect"/></v:shapetype>)"
            R"(<v:shape id="_x0000_s1025" type="#_x0000_t202" style="position:absolute;margin-left:59.25pt;margin-top:1.5pt;width:108pt;height:59.25pt;z-index:1;visibility:hidden" fillcolor="#ffffe1" o:insetmode="auto">)"
            R"(<v:fill color2="#ffffe1"/><v:shadow on="t" color="black" obscured="t"/><v:path o:connecttype="none"/><v:textbox style="mso-direction-alt:auto"><div style="text-align:left"></div></v:textbox>)"
            R"(<x:ClientData ObjectType="Note"><x:MoveWithCells/><x:SizeWithCells/><x:Anchor>1, 15, 2, 2, 3, 15, 6, 4</x:Anchor><x:AutoFill>False</x:AutoFill><x:Row>2</x:Row><x:Column>0</x:Column></x:ClientData>)"
            R"(</v:shape></xml>)"));
    // One comment on A3, the ~NAME marker cell, by author index 0.
    p.emplace_back(
        "xl/comments1.xml",
        xml(R"(<comments xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><authors><author>Author</author></authors>)"
            R"(<commentList><comment ref="A3" authorId="0"><text><r><t>Field marker for the name</t></r></text></comment></commentList></comments>)"));
    // Reachable only through rId6 of the workbook relationships and covered by no Override; its
    // bytes carry no XML declaration.
    p.emplace_back("customXml/item1.xml",
                   QByteArray(R"(<custom xmlns="urn:example:custom">kept as it is</custom>)"));
    // The order built here becomes the archive order in writePackage, with [Content_Types].xml
    // first.
    return p;
}

// Walks the rich template in its order and swaps content on exact name match; a name the template
// lacks is ignored, not appended. Example: {{"xl/calcChain.xml", ""}} yields all parts but the
// calc chain, the rest in place.
Parts templateWith(const std::vector<std::pair<QByteArray, QByteArray>>& replaced)
{
    Parts parts;
    // Bound by value, so overwriting data changes this copy only, never the template vector
    // richTemplate() returned.
    for (auto [name, data] : richTemplate()) {
        bool drop = false;
        // The scan continues after a match, so with duplicate names the last entry decides both
        // the content and whether the part is dropped.
        for (const auto& [rn, rd] : replaced)
            if (rn == name) {
                data = rd;
                // An empty replacement removes the part instead of writing a zero-length entry.
                drop = rd.isEmpty();
            }
        if (!drop)
            parts.emplace_back(name, data);
    }
    return parts;
}

// A single soffice run converts all files; true only when it starts within 60 s, ends within 10
// minutes and exits normally with code 0.
bool convertWithCalc(const QStringList& files, const QString& format, const QString& outDir,
                     bool recalculate)
{
    // a profile per run, so that runs side by side do not wait for each other's lock
    QTemporaryDir profile;
    // Without recalculate nothing is written and the profile directory starts empty.
    if (recalculate) {
        // Calc keeps the values a workbook stores unless told to recalculate on load
        QDir(profile.path()).mkpath(QStringLiteral("user"));
        // mkpath above creates user/ first, because QFile::open does not create missing
        // directories.
        QFile settings(profile.filePath(QStringLiteral("user/registrymodifications.xcu")));
        // Failing to write the settings aborts before soffice is launched.
        if (!settings.open(QIODevice::WriteOnly))
            return false;
        // oor:op="fuse" merges this one property into the configuration; the item path scopes it
        // to the load settings of Calc formulas.
        settings.write(
            R"(<?xml version="1.0" encoding="UTF-8"?>)"
            R"(<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">)"
            R"(<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" oor:op="fuse"><value>0</value></prop></item>)"
            R"(</oor:items>)");
    }
    // Merged channels let readAll() below return the whole log, stdout and stderr together, for
    // the warnings.
    QProcess soffice;
    soffice.setProcessChannelMode(QProcess::MergedChannels);
    soffice.start(
        QStringLiteral(SW_SOFFICE),
        QStringList{QStringLiteral("-env:UserInstallation=") +
                        QUrl::fromLocalFile(profile.path()).toString(),
                    QStringLiteral("--headless"), QStringLiteral("--norestore"),
                    QStringLiteral("--convert-to"), format, QStringLiteral("--outdir"), outDir} +
            files);
    // A missing or unrunnable program also fails here, with errorString() naming the reason.
    if (!soffice.waitForStarted(60000)) {
        qWarning() << "LibreOffice does not start:" << SW_SOFFICE << soffice.errorString();
        return false;
    }
    // 600000 ms is 10 minutes; on timeout the process is killed and waited for, so it is gone
    // before profile deletes its directory on return.
    if (!soffice.waitForFinished(600000)) {
        soffice.kill();
        soffice.waitForFinished();
        qWarning() << "LibreOffice did not finish:" << soffice.readAll();
        return false;
    }
    // A crash counts as failure whatever exitCode() reports.
    if (soffice.exitStatus() != QProcess::NormalExit || soffice.exitCode() != 0) {
        qWarning() << "LibreOffice failed:" << soffice.readAll();
        return false;
    }
    return true;
}

// Passed as the format argument of convertWithCalc; the part after "csv:" is the filter name and
// its comma-separated options.
QString calcCsvFormat()
{
    // separator ',', quote '"', UTF-8, from line 1, default cell format, text not all quoted,
    // numbers not detected, contents as shown
    return QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,false,true");
}

// Stderr is read before the exit code is checked, so errorOutput is filled on success and on
// failure alike, but not on timeout.
QJsonDocument runPython(const QString& script, const QString& path, QString* errorOutput)
{
    QProcess python;
    // With -c, Python sets sys.argv[0] to "-c" and sys.argv[1] to path, the file the prelude
    // opens.
    python.start(QStringLiteral(SW_DEBIAN_PYTHON), {QStringLiteral("-c"), script, path});
    // The 60 s limit covers start-up; waitForFinished also returns false when the program never
    // starts.
    if (!python.waitForFinished(60000)) {
        qWarning() << "python did not finish";
        return {};
    }
    const QByteArray err = python.readAllStandardError();
    if (errorOutput)
        *errorOutput = QString::fromUtf8(err);
    // Only the exit code is checked; a nonzero code includes an uncaught exception, the stderr
    // traceback then being in err.
    if (python.exitCode() != 0) {
        qWarning().noquote() << "python failed:" << err;
        return {};
    }
    // Output that is not valid JSON also yields a null document, but without a warning.
    return QJsonDocument::fromJson(python.readAllStandardOutput());
}

// Defines wb, out and val; a script appended to it must print json.dumps(out) as its only standard
// output for runPython to parse it.
QString openpyxlPrelude()
{
    // With warnings turned into errors, any warning while loading makes the script exit nonzero
    // and runPython fail; ResourceWarning is exempt, the opened file never being closed. val turns
    // datetimes into "date:" plus the date, since json.dumps cannot encode them.
    return QStringLiteral(
        "import sys, json, warnings, datetime\n"
        "warnings.simplefilter('error')\n"
        "warnings.simplefilter('ignore', ResourceWarning)\n"
        "import openpyxl\n"
        "wb = openpyxl.load_workbook(open(sys.argv[1], 'rb'))\n"
        "out = {}\n"
        "def val(v):\n"
        "    if isinstance(v, datetime.datetime): return 'date:' + v.strftime('%Y-%m-%d')\n"
        "    return v\n");
}

// Per sheet: non-empty cells and their non-General formats, merges, conditional-format ranges and
// formulas, validation ranges, hyperlink cells, set row heights, column A width, print area,
// comments, bold and thin-left-bordered cells, zero-based image rows (7 and 9 for the template's
// picture), tab selection; then names and the active sheet.
QJsonDocument openpyxlDump(const QString& path)
{
    // A sheet-local name gets "@" and its sheet index appended, e.g. a name X local to sheet 0
    // becomes "X@0", while a global name stays bare; a print area given as list or tuple is joined
    // with commas.
    const QString script = openpyxlPrelude() + QStringLiteral(R"(
out['sheets'] = []
for ws in wb.worksheets:
    s = {'title': ws.title}
    cells = [c for row in ws.iter_rows() for c in row]
    s['cells'] = {c.coordinate: val(c.value) for c in cells if c.value is not None}
    s['formats'] = {c.coordinate: c.number_format for c in cells if c.value is not None and c.number_format != 'General'}
    s['merged'] = sorted(str(r) for r in ws.merged_cells.ranges)
    s['cf'] = sorted(str(cf.sqref) for cf in ws.conditional_formatting)
    s['cfFormula'] = [f for cf in ws.conditional_formatting for r in cf.rules for f in r.formula]
    s['dv'] = sorted(str(d.sqref) for d in ws.data_validations.dataValidation)
    s['links'] = sorted(c.coordinate for c in cells if c.hyperlink is not None)
    s['heights'] = {str(k): d.height for k, d in ws.row_dimensions.items() if d.height}
    s['widthA'] = ws.column_dimensions['A'].width
    pa = ws.print_area
    s['printArea'] = ','.join(pa) if isinstance(pa, (list, tuple)) else pa
    s['comments'] = {c.coordinate: c.comment.text for c in cells if c.comment}
    s['bold'] = sorted(c.coordinate for c in cells if c.font is not None and c.font.b)
    s['thin'] = sorted(c.coordinate for c in cells if c.border is not None and c.border.left is not None and c.border.left.style == 'thin')
    s['images'] = [(i.anchor._from.row, i.anchor.to.row) for i in ws._images]
    s['selected'] = bool(ws.sheet_view.tabSelected)
    out['sheets'].append(s)
out['names'] = {n.name + ('@' + str(n.localSheetId) if n.localSheetId is not None else ''): n.attr_text for n in wb.defined_names.definedName}
out['active'] = wb.active.title
print(json.dumps(out))
)");
    // No errorOutput is passed, so a failure leaves only the warning and a null document.
    return runPython(script, path);
}

}  // namespace templatekit
