#ifndef ORVEL_UTILS_P_H
#define ORVEL_UTILS_P_H

//
//  W A R N I N G
//  -------------
//
// Not part of the library's interface: the translation loader on any directory, for
// the tests.
//

#include "utils.h"

namespace orvel {
namespace internal {

TranslationFileList getTranslationFiles(const QString &directory);
void loadTranslation(const QString &directory);

} // namespace internal
} // namespace orvel

#endif // ORVEL_UTILS_P_H
