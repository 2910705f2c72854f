// Loaded by the web process: gives the app's own pages `noxFrames.read(name)`, the bytes of a
// captured frame as an ArrayBuffer read straight from the file. The custom-scheme road hands a
// response to the page in 8 KiB pieces at a fixed cost each, which for a full screen's frame
// costs more than recognising it. The buffer is the engine's own: the web process refuses
// buffers over memory it did not allocate (such as a file's mapping).

#include "web_extension/frame_file.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <webkit2/webkit-web-extension.h>

namespace {

constexpr std::string_view app_origin = "app://localhost/";

struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T> using Ref = std::unique_ptr<T, Unref>;

// A new ArrayBuffer of `size` bytes in `context`, or none.
Ref<JSCValue> new_array_buffer(JSCContext* context, std::size_t size) {
    const Ref<JSCValue> constructor(jsc_context_get_value(context, "ArrayBuffer"));
    Ref<JSCValue> buffer(jsc_value_constructor_call(constructor.get(), G_TYPE_DOUBLE,
                                                    static_cast<double>(size), G_TYPE_NONE));
    if (!buffer || !jsc_value_is_array_buffer(buffer.get()))
        return nullptr;
    return buffer;
}

JSCValue* read_frame(const char* name, gpointer folder) {
    JSCContext* context = jsc_context_get_current();
    Ref<JSCValue> buffer;
    const auto read =
        nox::frames::read_frame(*static_cast<const std::filesystem::path*>(folder),
                                name ? name : "", [&](std::size_t size) -> std::span<std::byte> {
                                    buffer = new_array_buffer(context, size);
                                    if (!buffer)
                                        return {};
                                    gsize length = 0;
                                    auto* data = static_cast<std::byte*>(
                                        jsc_value_array_buffer_get_data(buffer.get(), &length));
                                    return {data, length};
                                });
    if (!read) {
        jsc_context_throw(context, ("noxFrames.read: " + read.error()).c_str());
        return nullptr;
    }
    return buffer.release();
}

void expose_reader(WebKitScriptWorld* world, WebKitWebPage*, WebKitFrame* frame, gpointer folder) {
    if (world != webkit_script_world_get_default() || !webkit_frame_is_main_frame(frame))
        return;
    const char* uri = webkit_frame_get_uri(frame);
    if (!uri || !std::string_view(uri).starts_with(app_origin))
        return;
    const Ref<JSCContext> context(webkit_frame_get_js_context_for_script_world(frame, world));
    const Ref<JSCValue> reader(jsc_value_new_object(context.get(), nullptr, nullptr));
    const Ref<JSCValue> read(jsc_value_new_function(context.get(), "read", G_CALLBACK(read_frame),
                                                    folder, nullptr, JSC_TYPE_VALUE, 1,
                                                    G_TYPE_STRING));
    jsc_value_object_define_property_data(reader.get(), "read", JSC_VALUE_PROPERTY_ENUMERABLE,
                                          read.get());
    jsc_context_set_value(context.get(), "noxFrames", reader.get());
}

} // namespace

// The core passes the capture folder; without one the pages get no reader and fetch instead.
extern "C" G_MODULE_EXPORT void
webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                               const GVariant* user_data) {
    auto* data = const_cast<GVariant*>(user_data);
    if (!data || !g_variant_is_of_type(data, G_VARIANT_TYPE_STRING))
        return;
    const char* folder = g_variant_get_string(data, nullptr);
    if (!folder || !*folder)
        return;
    // Lives as long as the extension, which is as long as the web process.
    auto* kept = std::make_unique<std::filesystem::path>(folder).release();
    g_object_set_data_full(G_OBJECT(extension), "nox-capture-folder", kept, [](gpointer path) {
        std::unique_ptr<std::filesystem::path>(static_cast<std::filesystem::path*>(path));
    });
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(expose_reader), kept);
}
