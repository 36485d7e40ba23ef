// kvskingen: draws the programs' own skin images into the program folder's "images" tree, in the
// folder layout and under the file names the programs look for. Every image is drawn here from code
// (no image of another product is used). Add an entry to allImages (or to CfgSkinImages.h) to add
// an image.
//
//   kvskingen --out <images folder>   draws every image (folders are created)
//   kvskingen --list                  prints the relative path of every image

#include "CfgSkinImages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <utility>
#include <vector>

namespace {

// An image below the images folder, drawn on a transparent canvas.
using SkinImage = kvskin::CfgSkinImage;

// The programs' emblem: a mouse seen from above, with its wheel, on a round badge.
void drawLogo(QPainter& p, QSizeF size) {
    const qreal s = std::min(size.width(), size.height());
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient badge(0, 0, 0, s);
    badge.setColorAt(0, QColor(0, 168, 220));
    badge.setColorAt(1, QColor(0, 92, 140));
    p.setPen(QPen(QColor(16, 18, 22), s / 32));
    p.setBrush(badge);
    p.drawEllipse(QRectF(s * 0.04, s * 0.04, s * 0.92, s * 0.92));

    // Body.
    const QRectF body(s * 0.31, s * 0.18, s * 0.38, s * 0.64);
    p.setPen(QPen(QColor(20, 22, 28), s / 40));
    p.setBrush(QColor(245, 247, 250));
    p.drawRoundedRect(body, s * 0.19, s * 0.19);
    // Split between the two buttons, and the wheel.
    p.drawLine(QPointF(body.center().x(), body.top()),
               QPointF(body.center().x(), body.top() + body.height() * 0.38));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 120, 180));
    p.drawRoundedRect(
        QRectF(body.center().x() - s * 0.035, body.top() + body.height() * 0.12, s * 0.07, s * 0.14),
        s * 0.035, s * 0.035);
}

// Every image: the programs' own, then the configuration program's skin.
std::vector<SkinImage> allImages() {
    std::vector<SkinImage> images = {
        {"0409/icons/logo.ico", 64, 64, drawLogo},
    };
    for (SkinImage& image : kvskin::cfgSkinImages())
        images.push_back(std::move(image));
    return images;
}

bool writeImage(const QString& root, const SkinImage& image, QString* error) {
    QImage canvas(image.width, image.height, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        image.draw(painter, QSizeF(image.width, image.height));
    }
    const QString file = QDir(root).filePath(QString::fromLatin1(image.path));
    if (!QDir().mkpath(QFileInfo(file).absolutePath())) {
        *error = QStringLiteral("cannot create the folder of ") + file;
        return false;
    }
    // Written whole or not at all: a half-written image never stands in the program folder.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        *error = file + QStringLiteral(": ") + out.errorString();
        return false;
    }
    const QByteArray format = QFileInfo(file).suffix().toLower().toLatin1();
    QImageWriter writer(&out, format);
    if (!writer.write(canvas.convertToFormat(QImage::Format_ARGB32))) {
        *error = file + QStringLiteral(": ") + writer.errorString();
        out.cancelWriting();
        return false;
    }
    if (!out.commit()) {
        *error = file + QStringLiteral(": ") + out.errorString();
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 2 && args[1] == QLatin1String("--list")) {
        for (const SkinImage& image : allImages())
            std::printf("%s\n", image.path);
        return 0;
    }
    if (args.size() != 3 || args[1] != QLatin1String("--out")) {
        std::fprintf(stderr, "usage: kvskingen --out <images folder> | --list\n");
        return 2;
    }
    for (const SkinImage& image : allImages()) {
        QString error;
        if (!writeImage(args[2], image, &error)) {
            std::fprintf(stderr, "kvskingen: %s\n", qPrintable(error));
            return 1;
        }
    }
    return 0;
}
