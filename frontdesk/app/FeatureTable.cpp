/*
 * Looks up a feature button's table entry by its object name, returning null when no entry
 * matches.
 */
#include "FeatureTable.h"

const Feature* FindFeature(const QString& button) {
    for (const Feature& f : Features) {
        if (button == QLatin1String(f.button)) {
            return &f;
        }
    }
    return nullptr;
}
