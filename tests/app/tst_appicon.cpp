#include "app/AppIcon.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QTest>

using namespace Qt::StringLiterals;

class TestAppIcon : public QObject
{
    Q_OBJECT

private slots:
    void iconHasEverySize()
    {
        const QIcon icon = AppIcon::icon();
        QVERIFY(!AppIcon::sizes().isEmpty());
        for (const int size : AppIcon::sizes()) {
            const QImage image = icon.pixmap(QSize(size, size)).toImage();
            QCOMPARE(image.size(), QSize(size, size));
            // Drawn, not blank: the middle of the tile is opaque.
            QCOMPARE(qAlpha(image.pixel(size / 2, size / 2)), 255);
        }
    }

    // The program carries a drawing for every size in the list, and none besides.
    void everyDrawingIsListed()
    {
        QStringList listed;
        for (const int size : AppIcon::sizes())
            listed.append(u"ravlen-%1.png"_s.arg(size));
        listed.sort();
        QCOMPARE(QDir(u":/icons"_s).entryList(QDir::Files, QDir::Name), listed);
    }

    void loginPictures_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("beside the user list") << u":/images/user.png"_s;
        QTest::newRow("beside the password box") << u":/images/key.png"_s;
    }
    void loginPictures()
    {
        QFETCH(QString, path);
        const QPixmap picture(path);
        QCOMPARE(picture.size(), QSize(32, 32));
        QString sharp = path;
        sharp.replace(u".png"_s, u"@2x.png"_s);
        QCOMPARE(QPixmap(sharp).size(), QSize(64, 64));
    }

    // Read as PNG without the format plugins, a picture is still what QIcon makes of the file, at
    // this screen's density (run with QT_SCALE_FACTOR=2 to see the "@2x" drawing chosen).
    void pictureIsWhatQIconGives_data() { loginPictures_data(); }
    void pictureIsWhatQIconGives()
    {
        QFETCH(QString, path);
        const QPixmap expected = QIcon(path).pixmap(QSize(32, 32));
        const QPixmap picture = AppIcon::picture(path, QSize(32, 32));
        QCOMPARE(picture.devicePixelRatio(), expected.devicePixelRatio());
        QCOMPARE(picture.toImage(), expected.toImage());
    }

    void noIconShowsNothing()
    {
        const QImage image = AppIcon::none().pixmap(QSize(16, 16)).toImage();
        QVERIFY(!image.isNull());
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                QCOMPARE(qAlpha(image.pixel(x, y)), 0);
    }
};

QTEST_MAIN(TestAppIcon)
#include "tst_appicon.moc"
