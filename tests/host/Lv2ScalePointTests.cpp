// What an LV2 host reads from the built bundle's description, through lilv: every choice and switch
// offers its labels at the plain values its range uses (0, 1, 2 …), in the parameter table's order.
#include "support/ExpectedParameters.h"

#include <juce_core/juce_core.h>

#include <lilv/lilv.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Loads one built LV2 bundle into a lilv world and compares its parameter metadata with the
// expected parameter table. The constructor of BundleDescription does the loading, and
// scalePointsOf then queries the loaded data by parameter URI, so found() has to be checked first.
// The test walks the table, skips continuous rows and checks the range, values and labels of the
// rest.
constexpr auto lv2Core = "http://lv2plug.in/ns/lv2core#";

// Lets a unique_ptr hand its node back to lilv, which allocated it.
struct NodeDeleter
{
    void operator() (LilvNode* node) const { lilv_node_free (node); }
};
using Node = std::unique_ptr<LilvNode, NodeDeleter>;

struct ScalePoint
{
    float value;
    std::string label;
};

class BundleDescription
{
public:
    // The world starts empty and gets just this bundle, so plug-ins installed on the machine can't
    // be picked up instead.
    BundleDescription() : world (lilv_world_new(), &lilv_world_free)
    {
        // The trailing slash matters: LV2 bundle URIs name a directory, and relative file names in
        // the manifest resolve against it.
        const auto bundlePath = juce::File (QVN_LV2_FOLDER).getChildFile ("Quorvane.lv2").getFullPathName() + "/";
        const Node bundle (lilv_new_file_uri (world.get(), nullptr, bundlePath.toRawUTF8()));
        lilv_world_load_bundle (world.get(), bundle.get());

        const Node uri (lilv_new_uri (world.get(), QVN_LV2_URI));
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world.get()), uri.get());
        // The manifest alone need not hold the parameters; this also loads the data files it
        // refers to for the plug-in.
        if (plugin != nullptr)
            lilv_world_load_resource (world.get(), lilv_plugin_get_uri (plugin));
    }

    bool found() const { return plugin != nullptr; }

    // The parameter's scale points in the order of their values, and its range.
    std::vector<ScalePoint> scalePointsOf (const std::string& id, float& minimum, float& maximum) const
    {
        const auto parameterUri = std::string (QVN_LV2_URI) + ":" + id;
        const Node parameter (lilv_new_uri (world.get(), parameterUri.c_str()));
        minimum = numberOf (parameter.get(), "minimum");
        maximum = numberOf (parameter.get(), "maximum");

        std::vector<ScalePoint> points;
        const Node scalePoint (uriOf (std::string (lv2Core) + "scalePoint"));
        const Node value (uriOf (std::string (LILV_NS_RDF) + "value"));
        const Node label (uriOf (std::string (LILV_NS_RDFS) + "label"));
        LilvNodes* nodes = lilv_world_find_nodes (world.get(), parameter.get(), scalePoint.get(), nullptr);
        LILV_FOREACH (nodes, i, nodes)
        {
            // Borrowed from the collection, so it isn't wrapped in a Node; the two lookups below
            // return nodes the caller must free.
            const auto* point = lilv_nodes_get (nodes, i);
            const Node v (lilv_world_get (world.get(), point, value.get(), nullptr));
            const Node l (lilv_world_get (world.get(), point, label.get(), nullptr));
            if (v != nullptr && l != nullptr)
                points.push_back ({ lilv_node_as_float (v.get()), lilv_node_as_string (l.get()) });
        }
        lilv_nodes_free (nodes);

        // lilv promises no useful order, while the test compares by index.
        std::sort (points.begin(), points.end(), [] (const auto& a, const auto& b) { return a.value < b.value; });
        return points;
    }

private:
    LilvNode* uriOf (const std::string& uri) const { return lilv_new_uri (world.get(), uri.c_str()); }

    float numberOf (const LilvNode* subject, const char* property) const
    {
        const Node predicate (uriOf (std::string (lv2Core) + property));
        const Node number (lilv_world_get (world.get(), subject, predicate.get(), nullptr));
        // -1 stands for a missing property; the test expects 0 or more for both bounds, so an
        // absent one fails there.
        return number != nullptr ? lilv_node_as_float (number.get()) : -1.0f;
    }

    std::unique_ptr<LilvWorld, decltype (&lilv_world_free)> world;
    // Owned by the world, so never freed here.
    const LilvPlugin* plugin = nullptr;
};

TEST (Lv2Description, ChoicesAndSwitchesOfferTheirPlainValues)
{
    const BundleDescription description;
    ASSERT_TRUE (description.found());

    using Kind = qvn::test::ExpectedParameter::Kind;
    for (const auto& row : qvn::test::expectedParameters())
    {
        if (row.kind == Kind::continuous)
            continue;

        SCOPED_TRACE (row.id);
        float minimum = 0.0f, maximum = 0.0f;
        const auto points = description.scalePointsOf (row.id, minimum, maximum);
        // A switch has two points, 0 and 1; a choice with three labels needs points 0, 1, 2 and a
        // maximum of 2.
        const auto count = row.kind == Kind::choice ? row.choices.size() : 2u;
        // Fatal, because the loop below indexes row.choices by point.
        ASSERT_EQ (points.size(), count);
        EXPECT_EQ (minimum, 0.0f);
        EXPECT_EQ (maximum, (float) (count - 1));

        for (size_t i = 0; i < points.size(); ++i)
        {
            EXPECT_EQ (points[i].value, (float) i) << points[i].label;
            if (row.kind == Kind::choice)
            {
                EXPECT_EQ (points[i].label, row.choices[i]);
            }
        }
    }
}
} // namespace
