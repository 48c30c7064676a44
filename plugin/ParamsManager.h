#pragma once

#include <kr_core/kr_core.h>
#include "ParamData.h"

class OlvexPluginInstance;

/** The product's registry. */
class OlvexParamsManager : public KrParamsManager
{
public:
    explicit OlvexParamsManager (OlvexPluginInstance& pluginToUse);
    ~OlvexParamsManager() override;

    /** The value-to-text function of an automatable parameter. Every text is computed in
        single precision; values outside 0..1 (or NaN) read as the nearest end of the range. */
    static KrDawParameter::TextFunction getFloatToTextFunction (int index);

    OlvexPluginInstance& plugin;

private:
    JUCE_DECLARE_NON_COPYABLE (OlvexParamsManager)
};
