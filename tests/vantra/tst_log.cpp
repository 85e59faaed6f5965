// SPDX-FileCopyrightText: 2026 The Vantra authors
// SPDX-License-Identifier: MIT
#include "log.h"
#include "support/logcapture.h"

#include <QtTest>

namespace {

constexpr char kLogTag[] = "(testtag)";

int logSomewhere(double value)
{
    VANTRA_LOG(Logger::Info) << "value " << value;
    return __LINE__ - 1;
}

} // namespace

class tst_Log : public QObject
{
    Q_OBJECT

private slots:
    void line_beginsWithTheTag_andJoinsItemsAsTheyAre();
    void line_hasTheLevelGiven_data();
    void line_hasTheLevelGiven();
    void line_tellsWhereItWasWritten();
    void line_masksCredentials();
    void macro_isOneStatement();
};

void tst_Log::line_beginsWithTheTag_andJoinsItemsAsTheyAre()
{
    vantratest::LogCapture log;
    VANTRA_LOG(Logger::Info) << "err " << QStringLiteral("say \"hi\" to %1") << -22 << ' '
                             << QString::fromUtf8("视频");
    VANTRA_LOG(Logger::Info);
    QCOMPARE(log.lines().at(0).text, QString::fromUtf8("(testtag)err say \"hi\" to %1-22 视频"));
    QCOMPARE(log.lines().at(1).text, QStringLiteral("(testtag)"));
}

void tst_Log::line_hasTheLevelGiven_data()
{
    QTest::addColumn<int>("level");
    for (int level = Logger::Trace; level <= Logger::Fatal; ++level)
        QTest::addRow("%d", level) << level;
}

void tst_Log::line_hasTheLevelGiven()
{
    QFETCH(int, level);
    vantratest::LogCapture log;
    VANTRA_LOG(Logger::LogLevel(level)) << "x";
    QCOMPARE(log.count(Logger::LogLevel(level), QStringLiteral("(testtag)x")), 1);
    QCOMPARE(log.lines().size(), 1);
}

void tst_Log::line_tellsWhereItWasWritten()
{
    vantratest::LogCapture log;
    const int line = logSomewhere(1.5);
    const auto first = log.lines().at(0);
    QCOMPARE(first.text, QStringLiteral("(testtag)value 1.5"));
    QCOMPARE(first.category, QStringLiteral("vantra"));
    QCOMPARE(first.line, line);
    // Relative to the source tree, so that a log tells nothing of the machine it was built on.
    QCOMPARE(first.file, QStringLiteral("tests/vantra/tst_log.cpp"));
    QVERIFY2(first.function.startsWith(QLatin1String("int ")) &&
                 first.function.endsWith(QLatin1String("logSomewhere(double)")),
             qPrintable(first.function));
}

void tst_Log::line_masksCredentials()
{
    vantratest::LogCapture log;
    const QString url = QStringLiteral("rtsp://admin:a%1/b@1.2.3.4:554/x");
    VANTRA_LOG(Logger::Info)
        << QStringLiteral("open input err(%1:%2)").arg(url, QStringLiteral("no"));
    QCOMPARE(log.lines().at(0).text,
             QStringLiteral("(testtag)open input err(rtsp://***:***@1.2.3.4:554/x:no)"));
}

void tst_Log::macro_isOneStatement()
{
    vantratest::LogCapture log;
    for (const bool wanted : {true, false}) {
        if (wanted)
            VANTRA_LOG(Logger::Info) << "if";
        else
            VANTRA_LOG(Logger::Info) << "else";
    }
    QCOMPARE(log.lines().size(), 2);
    QCOMPARE(log.lines().at(1).text, QStringLiteral("(testtag)else"));
}

QTEST_GUILESS_MAIN(tst_Log)
#include "tst_log.moc"
