/*
 * Decodes the build's base64 key text, yielding an empty array when decoding fails.
 */
#include "services/update/update_key.h"

#include "services/update/package_signature.h"

namespace tav::update {

QByteArray builtInUpdateKey()
{
    return decodePublicKey(QStringLiteral(TAV_UPDATE_PUBLIC_KEY)).value_or(QByteArray());
}

} // namespace tav::update
