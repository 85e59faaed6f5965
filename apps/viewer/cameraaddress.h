// SPDX-FileCopyrightText: 2026 The Vantra authors
// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

/// The address of a stream, "rtsp://user:password@host:554/path". A password may hold any
/// character; where that leaves it open which "@" the host follows, it is the last one. A value.
class CameraAddress
{
public:
    /// Reads what a person typed. Returns an address that is not valid, and tells why in `error`,
    /// if it cannot be one. The text of `error` never repeats user information.
    static CameraAddress parse(const QString &text, QString *error);

    bool isValid() const { return !m_full.isEmpty(); }
    /// With user information: for the library only, never to be shown or logged.
    QString full() const { return m_full; }
    QString host() const { return m_host; }
    int port() const { return m_port; }
    /// "host:port".
    QString endpoint() const;
    /// From the "/" on, with the query; "/" at least.
    QString path() const { return m_path; }
    bool hasUser() const { return m_hasUser; }
    bool isRtsp() const { return m_scheme == QLatin1String("rtsp"); }
    /// Short name for people: host, port if it is not the usual one, and path. No user information,
    /// and no query, in which some cameras carry the password; where they carry it in the path, it
    /// is masked.
    QString name() const;
    /// The address without user information, for the camera: the query may hold a password.
    QString plain() const;

private:
    QString m_full;
    QString m_scheme;
    QString m_host;
    int m_port = 0;
    QString m_path;
    bool m_hasUser = false;
};
