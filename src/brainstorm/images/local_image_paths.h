#pragma once

// The plain image paths this profile picked in the file dialog ("ui_state"
// "localImagePaths"). Only these are ever read from disk for a node; any other plain path is a
// picture on another computer.

#include <QSet>
#include <QString>

namespace tav::model {
class Stores;
}

namespace tav::brainstorm {

QSet<QString> pickedImagePaths(const model::Stores &stores);
void rememberPickedImagePath(model::Stores &stores, const QString &path);

} // namespace tav::brainstorm
