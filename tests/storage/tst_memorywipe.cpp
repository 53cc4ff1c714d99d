/*
 * Checks MemoryWipe on Qt's implicitly shared byte arrays and strings. overwrite must zero an
 * array's whole allocation in place, including the capacity past its size. It must return false
 * and leave the bytes as they were when the buffer is shared with another copy or borrowed through
 * fromRawData. release must leave the variable null.
 */
#include "storage/MemoryWipe.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Checks a given number of bytes, so callers can pass the capacity rather than the size.
bool allZero(const char* data, qsizetype bytes)
{
    for (qsizetype i = 0; i < bytes; ++i) {
        if (data[i] != 0)
            return false;
    }
    return true;
}

} // namespace

class TestMemoryWipe : public QObject
{
    Q_OBJECT

private slots:
    void overwritesTheWholeAllocation();
    void overwritesText();
    void leavesASharedBufferAlone();
    void leavesBorrowedBytesAlone();
    void releaseEmpties();
};

void TestMemoryWipe::overwritesTheWholeAllocation()
{
    // What a chop() cut off is still in the allocation, past the size.
    QByteArray secret("\"master password\"\r\n"_ba);
    // Detaching gives the array a heap buffer of its own; borrowed data is refused, as the last
    // test shows.
    secret.detach();
    secret.chop(10);
    // The capacity is taken before the overwrite, and the unchanged pointer checked next shows the
    // zeroing happened in place, not in a new allocation.
    const qsizetype capacity = secret.capacity();
    QVERIFY(capacity > secret.size());
    const char* data = secret.constData();
    QVERIFY(MemoryWipe::overwrite(secret));
    QCOMPARE(secret.constData(), data);
    QVERIFY(allZero(data, capacity));
}

void TestMemoryWipe::overwritesText()
{
    QString secret = u"парола"_s;
    secret.detach();
    // Capacity is counted in QChars, two bytes each.
    const qsizetype bytes = secret.capacity() * qsizetype(sizeof(QChar));
    QVERIFY(MemoryWipe::overwrite(secret));
    QVERIFY(allZero(reinterpret_cast<const char*>(secret.constData()), bytes));
}

void TestMemoryWipe::leavesASharedBufferAlone()
{
    // Overwriting through one copy would first detach it and wipe only the copy; the shared bytes
    // belong to the other holder too, which still needs them.
    QByteArray secret("парола"_ba);
    secret.detach();
    const QByteArray other = secret;
    // Refused, and the two copies still share one buffer, so nothing was detached and wiped on the
    // side.
    QVERIFY(!MemoryWipe::overwrite(secret));
    QVERIFY(secret.isSharedWith(other));
    QCOMPARE(other, "парола"_ba);

    QString text = u"парола"_s;
    text.detach();
    const QString otherText = text;
    QVERIFY(!MemoryWipe::overwrite(text));
    QCOMPARE(otherText, u"парола"_s);
}

void TestMemoryWipe::leavesBorrowedBytesAlone()
{
    static const char outside[] = "not ours";
    // sizeof - 1 leaves the terminating null out of the borrowed bytes.
    QByteArray borrowed = QByteArray::fromRawData(outside, sizeof(outside) - 1);
    QVERIFY(!MemoryWipe::overwrite(borrowed));
    QCOMPARE(QByteArray(outside), "not ours"_ba);
}

void TestMemoryWipe::releaseEmpties()
{
    QByteArray secret("парола"_ba);
    secret.detach();
    MemoryWipe::release(secret);
    QVERIFY(secret.isNull());
    QString text = u"парола"_s;
    // Unlike the byte array, this string is not detached first, and release must still leave it
    // null.
    MemoryWipe::release(text);
    QVERIFY(text.isNull());
}

QTEST_GUILESS_MAIN(TestMemoryWipe)
#include "tst_memorywipe.moc"
