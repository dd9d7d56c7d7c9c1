#pragma once

#include <QString>

namespace tav {

// A new random UUID (version 4) in its 36-character lower-case text form.
QString newUuid();

} // namespace tav
