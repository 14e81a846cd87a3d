// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <array>
#include <functional>

namespace glyphs {

// The string fields of a version block, in the order of the component's table.
enum TVersionType {
    vtCompanyName,
    vtFileDescription,
    vtFileVersion,
    vtInternalName,
    vtLegalCopyright,
    vtLegalTradeMark,
    vtOriginalFileName,
    vtProductName,
    vtProductVersion,
    vtComments,
};

// Reads the string fields of the running program's own version block for one language and
// code-page key ("040E04E2" unless told otherwise) and offers them as read-only properties.
// A field the block lacks reads as its own key ("FileVersion"); without any block every field
// stays empty.
class TVqzVersionInfo : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString CompanyName READ CompanyName)
    Q_PROPERTY(QString FileDescription READ FileDescription)
    Q_PROPERTY(QString FileVersion READ FileVersion)
    Q_PROPERTY(QString InternalName READ InternalName)
    Q_PROPERTY(QString LegalCopyRight READ LegalCopyRight)
    Q_PROPERTY(QString LegalTradeMark READ LegalTradeMark)
    Q_PROPERTY(QString OriginalFileName READ OriginalFileName)
    Q_PROPERTY(QString ProductName READ ProductName)
    Q_PROPERTY(QString ProductVersion READ ProductVersion)
    Q_PROPERTY(QString Comments READ Comments)
    Q_PROPERTY(QString Lang READ Lang WRITE setLang)
public:
    // Where the block comes from; by default the running program's own file.
    using BlockSource = std::function<QByteArray()>;
    explicit TVqzVersionInfo(QObject* owner = nullptr, BlockSource source = {});

    // Keeps the first 8 characters as the language key and reads the block again.
    void setLang(const QString& lang);
    QString Lang() const { return m_lang; }

    // Fills the ten fields from the block of the running program's file.
    virtual void ReadInfo();
    virtual QString GetInfo(TVersionType member) const;

    // The key under which a member is looked up.
    static QString keyOf(TVersionType member);

    QString CompanyName() const { return GetInfo(vtCompanyName); }
    QString FileDescription() const { return GetInfo(vtFileDescription); }
    QString FileVersion() const { return GetInfo(vtFileVersion); }
    QString InternalName() const { return GetInfo(vtInternalName); }
    QString LegalCopyRight() const { return GetInfo(vtLegalCopyright); }
    QString LegalTradeMark() const { return GetInfo(vtLegalTradeMark); }
    QString OriginalFileName() const { return GetInfo(vtOriginalFileName); }
    QString ProductName() const { return GetInfo(vtProductName); }
    QString ProductVersion() const { return GetInfo(vtProductVersion); }
    QString Comments() const { return GetInfo(vtComments); }

    // The version block of the running program: the bytes of its version section, empty when
    // it has none.
    static QByteArray programVersionBlock();

private:
    BlockSource m_source;
    std::array<QString, 10> m_fields;
    QString m_lang;
};

}  // namespace glyphs
