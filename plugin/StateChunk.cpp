#include "StateChunk.h"

namespace OlvexStateChunk
{
namespace
{
    // Names of the tree's nodes and properties.
    constexpr const char* snapshotType = "SNAPSHOT";
    constexpr const char* settingsType = "SETTINGS";
    constexpr const char* paramType = "PARAM";
    constexpr const char* naParamType = "NA_PARAM";
    constexpr const char* snapNo = "SNAP_NO";
    constexpr const char* name = "NAME";
    constexpr const char* paramId = "PARAM_ID";
    constexpr const char* valueId = "VALUE";

    // Read in place: a chunk has some 650 nodes, which take far longer to build as a tree than to read.
    using Node = kr::ValueTreeStreamView::Node;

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

    /** An integer, read as juce::var converts it; fallback when missing, NaN or infinite. */
    int intValue (const std::optional<juce::var>& v, int fallback)
    {
        if (! v.has_value())
            return fallback;

        return kr::varAsIntClamped (*v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), fallback);
    }

    int intProperty (const Node& node, const char* id, int fallback)
    {
        return intValue (node.getPropertyIfPresent (id), fallback);
    }

    bool isSnapshotIndex (int k) { return k >= 0 && k < OlvexPreset::numSnapshots; }
    bool isParamIndex (int i) { return i >= 0 && i < ParamData::numAutomatableParams; }

    void readSettings (const Node& settings, Plan& plan)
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

            if (auto v = sanitiseSetting (id, child.getProperty (valueId)))
                plan.settings.emplace_back (id, *v);
        }
    }

    std::optional<Plan> parseCurrent (const Node& root)
    {
        Plan plan;
        plan.format = Plan::Format::current;

        for (const auto& child : root)
        {
            if (child.hasType (snapshotType))
            {
                const auto k = intProperty (child, snapNo, 0);
                int j = 0;

                for (const auto& param : child)
                {
                    const auto position = j++;

                    if (! isSnapshotIndex (k) || ! param.hasType (paramType))
                        continue;

                    std::optional<juce::var> idAndValue[2];
                    param.getProperties ({ paramId, valueId }, idAndValue);
                    const auto id = intValue (idAndValue[0], 0);

                    if (! isParamIndex (id))
                        continue;

                    const auto fallback = defaultAt (position);
                    plan.slots[(size_t) k][(size_t) id] = unitValue (idAndValue[1].value_or (fallback), fallback);
                }
            }
            else if (child.hasType (settingsType))
            {
                readSettings (child, plan);
            }
        }

        return plan;
    }

    std::optional<Plan> parseV110 (const Node& root)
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

        struct MenuSetting
        {
            const char* attribute;
            int index;
        };
        static const MenuSetting menuSettings[] = {
            { "sttngMainWindowView", 2 },
            { "sttngMeasureSource", 1 },
            { "sttngMainLimiterRmsPeak", 3 },
            { "sttngMainLimiterPeakHoldTime", 4 },
            { "sttngKMeterRMSMode", 5 },
            { "sttngKMeterKMode", 6 },
            { "sttngKMeterPeakHoldTime", 7 },
            { "sttngHistoryGraphLength", 8 },
            { "sttngHistoryGraphRmsPeakSelect", 9 },
            { "sttngHistoryGraphShowLevel", 10 },
            { "sttngHistoryGraphShowLevelFill", 11 },
            { "sttngHistoryGraphShowClip", 12 },
            { "sttngHistoryGraphShowGR", 13 },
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

    const auto asInt = [&value] (int lo, int hi) -> std::optional<juce::var> {
        constexpr int notANumber = std::numeric_limits<int>::min();
        const auto i = kr::varAsIntClamped (value, lo, hi, notANumber);
        return i == notANumber ? std::nullopt : std::optional<juce::var> (i);
    };

    switch (index)
    {
        case measurePoint:
        case mainScaleType:
        case mainScalePeakHoldTime:
        case kMeterRmsMode:
        case historyGraphLevelType:
        case historyGraphShowLevel:
        case historyGraphShowLevelFill:
        case historyGraphShowClip:
        case historyGraphShowReduction:
            return asInt (0, 1);

        case metersView:
        case kMeterMode: return asInt (0, 2);
        case kMeterHoldTime: return asInt (0, 3);
        case historyGraphLength: return asInt (100, 500);
        case meterFrameNo: return asInt (-1, 15);

        case colorsEnable:
        case shouldBeConnected:
        case grMeterZoom:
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

        case meterGrL:
        case meterGrR:
        case meterClip:
        case meterPeakL:
        case meterPeakR:
        case meterPeakPhL:
        case meterPeakPhR:
        case meterRmsL:
        case meterRmsR:
        case meterRmsPhL:
        case meterRmsPhR:
        case meterRmsMono:
        case meterRmsMonoPh:
        {
            const auto d = kr::varAsDouble (value);
            return std::isfinite (d) ? std::optional<juce::var> (d) : std::nullopt;
        }

        // The plug-in's own live state: whether a unit is linked, what can be undone or pasted.
        case isConnected:
        case canUndo:
        case canRedo:
        case canPaste:
        default:
            return std::nullopt;
    }
}

namespace
{
    /** The chunk's fixed bytes, written once with JUCE's stream writers: everything but the values. */
    struct FixedBytes
    {
        using Bytes = std::vector<char>;

        Bytes rootHeader, settingsHeader;
        std::array<Bytes, (size_t) OlvexPreset::numSnapshots> snapshotHeaders;

        /** A "PARAM" node up to its value's 8 bytes, and an "NA_PARAM" node up to its value. */
        std::array<Bytes, (size_t) ParamData::numAutomatableParams> paramHeads;
        std::array<Bytes, numSavedSettings> settingHeads;

        size_t fixedSize = 0;

        FixedBytes()
        {
            // Written as ValueTree::writeToStream writes a node: type, property count, each name
            // and value, then (unless cut off before) the child count. Plain texts, not
            // identifiers, so that no name a loaded chunk brought into JUCE's string pool can
            // stand in for ours.
            const auto node = [] (const char* type, std::initializer_list<std::pair<const char*, juce::var>> properties,
                                  int numChildren, size_t cutOff) {
                juce::MemoryOutputStream out;
                out.writeString (type);
                out.writeCompressedInt ((int) properties.size());

                for (const auto& [property, value] : properties)
                {
                    out.writeString (property);
                    value.writeToStream (out);
                }

                if (numChildren >= 0)
                    out.writeCompressedInt (numChildren);

                jassert (out.getDataSize() > cutOff);
                const auto* bytes = static_cast<const char*> (out.getData());
                return Bytes (bytes, bytes + out.getDataSize() - cutOff);
            };

            rootHeader = node (currentRoot, {}, OlvexPreset::numSnapshots + 1, 0);
            settingsHeader = node (settingsType, {}, (int) numSavedSettings, 0);

            for (int k = 0; k < OlvexPreset::numSnapshots; ++k)
                snapshotHeaders[(size_t) k] = node (snapshotType, { { snapNo, k } }, ParamData::numAutomatableParams, 0);

            // Up to the value's 8 bytes, after its length and marker.
            for (int i = 0; i < ParamData::numAutomatableParams; ++i)
                paramHeads[(size_t) i] = node (paramType, { { name, ParamData::paramName[i] }, { paramId, i }, { valueId, 0.0 } },
                                               -1, sizeof (double));

            // Up to the value: its name is the last thing written before it (a void value is one byte).
            for (size_t s = 0; s < numSavedSettings; ++s)
            {
                const auto index = savedSettings[s];
                settingHeads[s] = node (naParamType, { { name, ParamData::naParamName[index] }, { paramId, index }, { valueId, juce::var() } },
                                        -1, 1);
            }

            fixedSize = rootHeader.size() + settingsHeader.size();

            for (auto& h : snapshotHeaders)
                fixedSize += h.size();

            for (auto& h : paramHeads)
                fixedSize += (h.size() + sizeof (double) + 1) * (size_t) OlvexPreset::numSnapshots;

            for (auto& h : settingHeads)
                fixedSize += h.size() + 1;
        }

        static const FixedBytes& get()
        {
            static const FixedBytes bytes;
            return bytes;
        }
    };
}

void write (const Saved& saved, juce::MemoryBlock& destination)
{
    // The same bytes as the value tree of the format written by JUCE, without building that
    // tree: a save then costs little more than copying the bytes out.
    const auto& fixed = FixedBytes::get();

    // One allocation at most: the settings' values take 10 bytes or fewer each. The stream
    // trims the block to what it wrote.
    destination.ensureSize (fixed.fixedSize + 16 * numSavedSettings);

    juce::MemoryOutputStream out (destination, false);
    const auto put = [&out] (const FixedBytes::Bytes& b) { out.write (b.data(), b.size()); };

    put (fixed.rootHeader);

    for (size_t k = 0; k < (size_t) OlvexPreset::numSnapshots; ++k)
    {
        put (fixed.snapshotHeaders[k]);

        for (size_t i = 0; i < (size_t) ParamData::numAutomatableParams; ++i)
        {
            put (fixed.paramHeads[i]);
            out.writeDouble ((double) saved.snapshots[k][i]);
            out.writeByte (0);
        }
    }

    put (fixed.settingsHeader);

    for (size_t s = 0; s < numSavedSettings; ++s)
    {
        put (fixed.settingHeads[s]);
        saved.settings[s].writeToStream (out);
        out.writeByte (0);
    }
}

juce::MemoryBlock write (const Saved& saved)
{
    juce::MemoryBlock block;
    write (saved, block);
    return block;
}

std::optional<Plan> parse (const void* data, size_t size)
{
    if (data == nullptr || size == 0 || size > maxChunkBytes)
        return std::nullopt;

    if (auto xml = kr::readXmlFromBinarySafely (data, size))
        if (xml->getTagName() == xmlRoot)
            return parseXml (*xml);

    const kr::ValueTreeStreamView view (data, size);
    const auto root = view.getRoot();

    if (! root.isValid())
        return std::nullopt;

    if (root.hasType (currentRoot))
        return parseCurrent (root);

    if (root.hasType (v110Root))
        return parseV110 (root);

    return std::nullopt;
}
}
