#include "resources/resources.h"

#include <QFile>

namespace lv::resources {

bool available() {
    return QFile::exists(QString::fromLatin1(kTitulPicture));
}

}  // namespace lv::resources
