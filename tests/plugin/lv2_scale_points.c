/* Reads an LV2 bundle with lilv, the library LV2 hosts use, and prints every
 * scale point of every parameter the plug-in declares writable, one line
 * each:  PARAMETER-URI <tab> MINIMUM <tab> MAXIMUM <tab> LABEL <tab> VALUE
 * Lines come sorted by parameter, then value, so the output is a stable
 * document that a test can compare with its expectation.
 *
 * Usage: lv2_scale_points BUNDLE-FOLDER PLUGIN-URI
 * Exit codes: 0 printed, 1 the bundle or the plug-in could not be read,
 * 2 bad command line. */

#include <lilv/lilv.h>

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define LV2_CORE "http://lv2plug.in/ns/lv2core#"
#define RDF "http://www.w3.org/1999/02/22-rdf-syntax-ns#"
#define RDFS "http://www.w3.org/2000/01/rdf-schema#"
#define PATCH "http://lv2plug.in/ns/ext/patch#"

typedef struct
{
    char parameter[512];
    char label[256];
    float minimum, maximum, value;
} Line;

static int compareLines (const void* a, const void* b)
{
    const Line* x = (const Line*) a;
    const Line* y = (const Line*) b;
    const int byParameter = strcmp (x->parameter, y->parameter);

    if (byParameter != 0)
        return byParameter;

    return (x->value > y->value) - (x->value < y->value);
}

static float floatOf (LilvWorld* world, const LilvNode* subject, const LilvNode* predicate, int* found)
{
    LilvNode* node = lilv_world_get (world, subject, predicate, NULL);
    float value = 0.0f;

    if (node != NULL && (lilv_node_is_float (node) || lilv_node_is_int (node)))
        value = lilv_node_as_float (node);
    else
        *found = 0;

    lilv_node_free (node);
    return value;
}

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        fprintf (stderr, "usage: %s BUNDLE-FOLDER PLUGIN-URI\n", argv[0]);
        return 2;
    }

    char folder[PATH_MAX];

    if (realpath (argv[1], folder) == NULL || strlen (folder) + 2 > sizeof (folder))
    {
        fprintf (stderr, "no bundle at %s\n", argv[1]);
        return 1;
    }

    strcat (folder, "/"); /* lilv wants a bundle's URI to end in a slash */

    LilvWorld* world = lilv_world_new();
    LilvNode* bundle = lilv_new_file_uri (world, NULL, folder);
    lilv_world_load_bundle (world, bundle);

    LilvNode* uri = lilv_new_uri (world, argv[2]);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);

    if (plugin == NULL)
    {
        fprintf (stderr, "no plug-in %s in %s\n", argv[2], folder);
        return 1;
    }

    LilvNode* writable = lilv_new_uri (world, PATCH "writable");
    LilvNode* scalePoint = lilv_new_uri (world, LV2_CORE "scalePoint");
    LilvNode* minimum = lilv_new_uri (world, LV2_CORE "minimum");
    LilvNode* maximum = lilv_new_uri (world, LV2_CORE "maximum");
    LilvNode* label = lilv_new_uri (world, RDFS "label");
    LilvNode* value = lilv_new_uri (world, RDF "value");

    /* Asking the plug-in for a value loads its description files. */
    LilvNodes* parameters = lilv_plugin_get_value (plugin, writable);

    if (parameters == NULL || lilv_nodes_size (parameters) == 0)
    {
        fprintf (stderr, "%s declares no writable parameters\n", argv[2]);
        return 1;
    }

    size_t capacity = 64, count = 0;
    Line* lines = malloc (capacity * sizeof (Line));
    int complete = 1;

    LILV_FOREACH (nodes, i, parameters)
    {
        const LilvNode* parameter = lilv_nodes_get (parameters, i);
        LilvNodes* points = lilv_world_find_nodes (world, parameter, scalePoint, NULL);

        if (points == NULL)
            continue;

        const float low = floatOf (world, parameter, minimum, &complete);
        const float high = floatOf (world, parameter, maximum, &complete);

        LILV_FOREACH (nodes, j, points)
        {
            const LilvNode* point = lilv_nodes_get (points, j);
            LilvNode* text = lilv_world_get (world, point, label, NULL);

            if (count == capacity)
                lines = realloc (lines, (capacity *= 2) * sizeof (Line));

            Line* line = &lines[count++];
            snprintf (line->parameter, sizeof (line->parameter), "%s", lilv_node_as_uri (parameter));
            snprintf (line->label, sizeof (line->label), "%s", text != NULL ? lilv_node_as_string (text) : "");
            line->minimum = low;
            line->maximum = high;
            line->value = floatOf (world, point, value, &complete);

            if (text == NULL)
                complete = 0;

            lilv_node_free (text);
        }

        lilv_nodes_free (points);
    }

    qsort (lines, count, sizeof (Line), compareLines);

    for (size_t k = 0; k < count; ++k)
        printf ("%s\t%g\t%g\t%s\t%g\n", lines[k].parameter, lines[k].minimum, lines[k].maximum, lines[k].label, lines[k].value);

    free (lines);
    lilv_nodes_free (parameters);
    lilv_node_free (value);
    lilv_node_free (label);
    lilv_node_free (maximum);
    lilv_node_free (minimum);
    lilv_node_free (scalePoint);
    lilv_node_free (writable);
    lilv_node_free (uri);
    lilv_node_free (bundle);
    lilv_world_free (world);

    if (! complete)
    {
        fprintf (stderr, "a parameter or scale point lacks its range, label or value\n");
        return 1;
    }

    return 0;
}
