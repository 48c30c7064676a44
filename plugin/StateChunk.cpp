#include "StateChunk.h"

namespace OlvexStateChunk
{
namespace
{
    const juce::Identifier snapshotType ("SNAPSHOT"), settingsType ("SETTINGS"), paramType ("PARAM"),
                           naParamType ("NA_PARAM"), snapNo ("SNAP_NO"), name ("NAME"), paramId ("PARAM_ID"),
                           valueId ("VALUE");

    constexpr const char* currentRoot = "OLVEX_1_2_0";
    constexpr const char* v110Root = "OLVEX_1_1_0";
    constexpr const char* xmlRoot = "KorrinLimiterV_1_0_2";

    float defaultAt (int position)
    {
        return position >= 0 && position < ParamData::snapshots ? ParamData::paramDefault[position] : 0.0f;
    }

    /** A stored normalised value, read as juce::var converts it (a string by the number it
        begins with) and clamped to 0..1; NaN reads as the fallback, infinities as 0 or 1. */
    float unitValue (const juce::var& v, float fallback)
    {
        const auto d = kr::varAsDouble (v);

        if (std::isnan (d))
            return fallback;

        if (std::isinf (d))
            return d > 0 ? 1.0f : 0.0f;

        return kr::clampUnit ((float) d);
    }

    /** An integer property, read as juce::var converts it; fallback when missing, NaN or infinite. */
    int intProperty (const juce::ValueTree& node, const juce::Identifier& id, int fallback)
    {
        if (! node.hasProperty (id))
            return fallback;

        return kr::varAsIntClamped (node[id], std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), fallback);
    }

    bool isSnapshotIndex (int k)  { return k >= 0 && k < OlvexPreset::numSnapshots; }
    bool isParamIndex (int i)     { return i >= 0 && i < ParamData::numAutomatableParams; }

    void readSettings (const juce::ValueTree& settings, Plan& plan)
    {
        for (const auto& child : settings)
        {
            if (! child.hasProperty (paramId))
                continue;

            const auto id = intProperty (child, paramId, -1);

            if (id < 1 || id >= ParamData::numNonAutomatableParams)
                continue;

            // A missing value sets the current value again; apply() reads it then.
            if (! child.hasProperty (valueId))
            {
                plan.settings.emplace_back (id, juce::var());
                continue;
            }

            if (auto v = sanitiseSetting (id, child[valueId]))
                plan.settings.emplace_back (id, *v);
        }
    }

    std::optional<Plan> parseCurrent (const juce::ValueTree& root)
    {
        Plan plan;
        plan.format = Plan::Format::current;

        for (const auto& child : root)
        {
            if (child.hasType (snapshotType))
            {
                const auto k = intProperty (child, snapNo, 0);

                for (int j = 0; j < child.getNumChildren(); ++j)
                {
                    const auto param = child.getChild (j);
                    const auto id = intProperty (param, paramId, 0);

                    if (! param.hasType (paramType) || ! isSnapshotIndex (k) || ! isParamIndex (id))
                        continue;

                    plan.slots[(size_t) k][(size_t) id] = unitValue (param.getProperty (valueId, defaultAt (j)), defaultAt (j));
                }
            }
            else if (child.hasType (settingsType))
            {
                readSettings (child, plan);
            }
        }

        return plan;
    }

    std::optional<Plan> parseV110 (const juce::ValueTree& root)
    {
        Plan plan;
        plan.format = Plan::Format::v110;

        for (const auto& child : root)
        {
            if (child.hasType (snapshotType))
            {
                // A numbered snapshot keeps its values in that snapshot, so a whole bank loads
                // snapshot by snapshot. Unnumbered ones are applied to the live values in turn,
                // the last one staying, as this format was always read.
                const auto k = intProperty (child, snapNo, -1);
                const bool numbered = isSnapshotIndex (k);

                for (const auto& param : child)
                {
                    const auto id = intProperty (param, paramId, 0);

                    if (! isParamIndex (id))
                        continue;

                    const auto v = unitValue (param.getProperty (valueId, 0.0), 0.0f);

                    // The selection is the last "SNAPSHOTS" value, as when they were applied in turn.
                    if (id == ParamData::snapshots)
                        plan.selection = v;
                    else if (numbered)
                        plan.slots[(size_t) k][(size_t) id] = v;
                    else
                        plan.live[(size_t) id] = v;
                }
            }
            else if (child.hasType (settingsType))
            {
                readSettings (child, plan);
            }
        }

        return plan;
    }

    std::optional<Plan> parseXml (const juce::XmlElement& root)
    {
        Plan plan;
        plan.format = Plan::Format::xml;

        struct MenuSetting { const char* attribute; int index; };
        static const MenuSetting menuSettings[] = {
            { "sttngMainWindowView", 2 }, { "sttngMeasureSource", 1 }, { "sttngMainLimiterRmsPeak", 3 },
            { "sttngMainLimiterPeakHoldTime", 4 }, { "sttngKMeterRMSMode", 5 }, { "sttngKMeterKMode", 6 },
            { "sttngKMeterPeakHoldTime", 7 }, { "sttngHistoryGraphLength", 8 }, { "sttngHistoryGraphRmsPeakSelect", 9 },
            { "sttngHistoryGraphShowLevel", 10 }, { "sttngHistoryGraphShowLevelFill", 11 },
            { "sttngHistoryGraphShowClip", 12 }, { "sttngHistoryGraphShowGR", 13 },
        };

        const juce::XmlElement* menu = nullptr;
        const juce::XmlElement* preset = nullptr;

        for (auto* child : root.getChildIterator())
        {
            if (menu == nullptr && child->getTagName().equalsIgnoreCase ("MenuSettings"))
                menu = child;

            if (preset == nullptr && child->hasAttribute ("presetNo") && child->getStringAttribute ("presetNo") == "0")
                preset = child;
        }

        if (menu != nullptr)
        {
            for (const auto& s : menuSettings)
            {
                if (! menu->hasAttribute (s.attribute))
                {
                    plan.settings.emplace_back (s.index, juce::var());   // the current value, as an integer
                    continue;
                }

                // Read as atoi would, but clamped where it would overflow.
                if (auto v = sanitiseSetting (s.index, juce::var (menu->getStringAttribute (s.attribute))))
                    plan.settings.emplace_back (s.index, *v);
            }
        }

        const juce::XmlElement* values = nullptr;

        if (preset != nullptr)
            for (auto* child : preset->getChildIterator())
                if (child->getTagName().equalsIgnoreCase ("Values"))
                {
                    values = child;
                    break;
                }

        if (values != nullptr)
        {
            std::array<float, (size_t) ParamData::numAutomatableParams> read {};

            for (int i = 0; i < ParamData::numAutomatableParams; ++i)
            {
                const auto text = values->getStringAttribute ("paramNo_" + juce::String (i), "0");
                read[(size_t) i] = unitValue (kr::readLeadingDouble (text), 0.0f);
            }

            // The values belong to the snapshot they select, which they then make live.
            plan.selection = read[(size_t) ParamData::snapshots];
            const auto k = kr::snapshotNumberFromValue (*plan.selection);

            for (int i = 0; i < ParamData::snapshots; ++i)
                plan.slots[(size_t) k][(size_t) i] = read[(size_t) i];
        }

        return plan;
    }
}

std::optional<juce::var> sanitiseSetting (int index, const juce::var& value)
{
    using namespace ParamData;

    const auto asInt = [&value] (int lo, int hi) -> std::optional<juce::var>
    {
        constexpr int notANumber = std::numeric_limits<int>::min();
        const auto i = kr::varAsIntClamped (value, lo, hi, notANumber);
        return i == notANumber ? std::nullopt : std::optional<juce::var> (i);
    };

    switch (index)
    {
        case measurePoint: case mainScaleType: case mainScalePeakHoldTime: case kMeterRmsMode:
        case historyGraphLevelType: case historyGraphShowLevel: case historyGraphShowLevelFill:
        case historyGraphShowClip: case historyGraphShowReduction:
            return asInt (0, 1);

        case metersView: case kMeterMode:    return asInt (0, 2);
        case kMeterHoldTime:                 return asInt (0, 3);
        case historyGraphLength:             return asInt (100, 500);
        case meterFrameNo:                   return asInt (-1, 15);

        case colorsEnable: case shouldBeConnected: case grMeterZoom:
            if (auto i = asInt (0, 1))
                return juce::var ((int) *i != 0);
            return std::nullopt;

        case connectedDevSn:
        {
            const auto d = kr::varAsDouble (value);
            if (! std::isfinite (d) || d < 0.0)
                return std::nullopt;
            return juce::var ((juce::int64) std::min (d, 65535.0));
        }

        case meterGrL: case meterGrR: case meterClip: case meterPeakL: case meterPeakR: case meterPeakPhL:
        case meterPeakPhR: case meterRmsL: case meterRmsR: case meterRmsPhL: case meterRmsPhR:
        case meterRmsMono: case meterRmsMonoPh:
        {
            const auto d = kr::varAsDouble (value);
            return std::isfinite (d) ? std::optional<juce::var> (d) : std::nullopt;
        }

        // The plug-in's own live state: whether a unit is linked, what can be undone or pasted.
        case isConnected: case canUndo: case canRedo: case canPaste:
        default:
            return std::nullopt;
    }
}

juce::MemoryBlock write (const Saved& saved)
{
    juce::ValueTree root (currentRoot);

    for (int k = 0; k < OlvexPreset::numSnapshots; ++k)
    {
        juce::ValueTree snapshot (snapshotType);
        snapshot.setProperty (snapNo, k, nullptr);

        for (int i = 0; i < ParamData::numAutomatableParams; ++i)
        {
            juce::ValueTree param (paramType);
            param.setProperty (name, ParamData::paramName[i], nullptr);
            param.setProperty (paramId, i, nullptr);
            param.setProperty (valueId, (double) saved.snapshots[(size_t) k][(size_t) i], nullptr);
            snapshot.appendChild (param, nullptr);
        }

        root.appendChild (snapshot, nullptr);
    }

    juce::ValueTree settings (settingsType);

    for (size_t s = 0; s < numSavedSettings; ++s)
    {
        const auto index = savedSettings[s];
        juce::ValueTree naParam (naParamType);
        naParam.setProperty (name, ParamData::naParamName[index], nullptr);
        naParam.setProperty (paramId, index, nullptr);
        naParam.setProperty (valueId, saved.settings[s], nullptr);
        settings.appendChild (naParam, nullptr);
    }

    root.appendChild (settings, nullptr);

    juce::MemoryOutputStream out;
    root.writeToStream (out);
    return out.getMemoryBlock();
}

std::optional<Plan> parse (const void* data, size_t size)
{
    if (data == nullptr || size == 0 || size > maxChunkBytes)
        return std::nullopt;

    if (auto xml = kr::readXmlFromBinarySafely (data, size))
        if (xml->getTagName() == xmlRoot)
            return parseXml (*xml);

    const auto root = kr::readValueTreeSafely (data, size);

    if (root.hasType (currentRoot))
        return parseCurrent (root);

    if (root.hasType (v110Root))
        return parseV110 (root);

    return std::nullopt;
}
}
