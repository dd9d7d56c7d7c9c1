/*
 * Makes random ids with QUuid, leaving out the surrounding braces.
 */
#include "base/ids.h"

#include <QUuid>

namespace tav {

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace tav
