#pragma once

#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>

namespace tav::gallery {

// A page of the gallery: a name (the PNG files are "<name>-dark.png" and "<name>-light.png"),
// the window size, and a function that builds the page's widget under the installed theme.
struct Page
{
    QString name;
    QSize size;
    std::function<QWidget *()> build;
};

// Registers a page; returns true so that it can initialise a static.
bool addPage(const QString &name, QSize size, std::function<QWidget *()> build);

// Defines a page in one function body:
//   GALLERY_PAGE(kit, 640, 420) { return new QWidget; }
#define GALLERY_PAGE(name, width, height)                                                          \
    static QWidget *galleryBuild_##name();                                                         \
    [[maybe_unused]] static const bool galleryRegistered_##name = ::tav::gallery::addPage(         \
        QStringLiteral(#name), QSize(width, height), galleryBuild_##name);                         \
    static QWidget *galleryBuild_##name()

} // namespace tav::gallery
