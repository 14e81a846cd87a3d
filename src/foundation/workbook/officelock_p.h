// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace sw::xl::calc {

// The lock file LibreOffice keeps beside a document it has open: ".~lock.<name>#", one line of
// comma-separated fields (the office user's name, the system user, the host, the time it was
// opened, the URL of the office profile), ended by ";".
struct OfficeLock {
    QString path;  // the lock file; empty when there is none
    QString userName;
    QString systemUser;
    QString host;
    QString since;
    QString profileUrl;

    bool exists() const { return !path.isEmpty(); }
    // "locked by <user> on <host> since <time> (lock file <path>)", for a message.
    QString describe() const;
};

// The lock of the document at documentPath, as its file says.
OfficeLock readOfficeLock(const QString& documentPath);

// Removes the lock when it names one of this user's private profiles (a folder
// "sheetwise-calc-<uid>-...") that no running process uses any more: that office died with the
// document open and nobody else can be holding it. Any other lock stays. Returns the lock that
// is left (none when there was none or it was removed).
OfficeLock removeStaleOfficeLock(const QString& documentPath);

}  // namespace sw::xl::calc
