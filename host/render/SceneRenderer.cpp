#include "render/SceneRenderer.h"

#include <vector>

#include "render/Legend.h"
#include "render/SurfaceView.h"
#include "scene/Scene.h"

namespace host {

Result<Image> renderScene(const Scene& scene, const RenderOptions& options) {
    if (options.width < kMinPictureSide || options.height < kMinPictureSide || options.width > kMaxPictureSide ||
        options.height > kMaxPictureSide)
        return fail("a picture is " + std::to_string(kMinPictureSide) + " to " + std::to_string(kMaxPictureSide) +
                    " pixels on each side");
    std::vector<const MeshShape*> shapes;
    for (const auto& node : scene.nodes())
        if (const MeshShape* shape = node->asMesh(); shape && shape->mesh().faceCount() > 0) shapes.push_back(shape);
    if (shapes.empty()) return fail("the scene has no mesh to draw");

    const LegendLayout legend = legendLayout(options.width, options.height);
    const int margin = legend.outerMargin;
    ViewOptions viewOptions;
    viewOptions.width = options.width;
    viewOptions.height = options.height;
    viewOptions.frame = {margin, margin, options.width - 2 * margin, legend.panel.top - 2 * margin};
    viewOptions.up = scene.upDirection();
    viewOptions.threads = options.threads;
    auto view = SurfaceView::create(shapes, viewOptions);
    if (!view) return view.error();

    std::vector<Rgb8> colours;
    for (const MeshShape* shape : shapes) appendPictureColours(shape->mesh(), colours, options.threads);
    Image image(options.width, options.height);
    view->draw({{&image, 0, 0, colours.data()}}, options.progress);
    drawLegend(image, legend);
    drawLabel(image, legend, options.label);
    if (options.note)
        for (const std::string& note : view->notes()) options.note(note);
    if (options.progress) options.progress(1.0);
    return image;
}

}  // namespace host
