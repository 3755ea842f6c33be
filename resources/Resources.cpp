#include "resources/MakerInfo.h"

#include <QtGlobal>

void InitKorvexResources()
{
    // The resources live in a static library: nothing would pull them in otherwise.
    Q_INIT_RESOURCE(korvex);
}
