/*
 * Keeps the picked image paths as one text list in the UI state; adding a path reads the whole
 * list, extends it and writes it back.
 */
#include "brainstorm/images/local_image_paths.h"

#include "model/repositories/stores.h"
#include "store/value.h"

namespace tav::brainstorm {
namespace {

const QString kKey = QStringLiteral("localImagePaths");

} // namespace

QSet<QString> pickedImagePaths(const model::Stores &stores)
{
    QSet<QString> paths;
    if (!stores.isUiStateOpen())
        return paths;
    const store::Value value = stores.uiStateGet(kKey);
    // A value of another kind counts as no paths.
    if (value.kind() != store::Value::Kind::TextList)
        return paths;
    for (const std::string &path : value.asTextList())
        paths.insert(QString::fromStdString(path));
    return paths;
}

void rememberPickedImagePath(model::Stores &stores, const QString &path)
{
    QSet<QString> paths = pickedImagePaths(stores);
    // The open state is tested again because a closed one also yields an empty set, in which every
    // path would look new.
    if (!stores.isUiStateOpen() || paths.contains(path))
        return;
    std::vector<std::string> list;
    for (const QString &p : paths)
        list.push_back(p.toStdString());
    list.push_back(path.toStdString());
    stores.uiStatePut(kKey, store::Value::textList(std::move(list)));
}

} // namespace tav::brainstorm
