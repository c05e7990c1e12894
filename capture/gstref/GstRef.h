#pragma once
// An owning reference to a GStreamer or GLib object: released when the holder goes, taken anew
// when it is copied. How a type is released is decided by the type itself: GStreamer's mini
// objects (caps, samples, buffers, events, messages, ...) with gst_mini_object_unref, GObjects
// (elements, devices, monitors, buses, ...) with g_object_unref. A type that is neither a mini
// object nor a declared GObject type (a GstStructure, say) does not compile, rather than be
// released the wrong way.

#include <gst/gst.h>

#include <cassert>
#include <concepts>
#include <type_traits>
#include <utility>

namespace gstref {

// Mini objects whose structure GStreamer's headers leave opaque, so that the member test below
// cannot see their GstMiniObject. A header that uses another such type declares it here.
template <class T> struct OpaqueMiniObject : std::false_type {};
template <> struct OpaqueMiniObject<GstSample> : std::true_type {};
template <> struct OpaqueMiniObject<GstBufferList> : std::true_type {};
template <> struct OpaqueMiniObject<GstContext> : std::true_type {};

// The GObject types (and interfaces) held here. Nothing in a structure tells a GObject from
// any other structure, so each is declared; a header that holds another declares it here.
template <class T> struct GObjectType : std::false_type {};
template <> struct GObjectType<GstElement> : std::true_type {};
template <> struct GObjectType<GstBus> : std::true_type {};
template <> struct GObjectType<GstPad> : std::true_type {};
template <> struct GObjectType<GstDevice> : std::true_type {};
template <> struct GObjectType<GstDeviceMonitor> : std::true_type {};
template <> struct GObjectType<GstDeviceProvider> : std::true_type {};
template <> struct GObjectType<GstElementFactory> : std::true_type {};
template <> struct GObjectType<GstDeviceProviderFactory> : std::true_type {};
template <> struct GObjectType<GstPlugin> : std::true_type {};
template <> struct GObjectType<GstPluginFeature> : std::true_type {};

// A mini object starts with its GstMiniObject, which GStreamer names `mini_object`.
template <class T>
concept MiniObject = OpaqueMiniObject<T>::value || requires(T& object) {
    { object.mini_object } -> std::same_as<GstMiniObject&>;
};

// A GObject is one of the declared GObject types, and never a mini object.
template <class T>
concept Object = GObjectType<T>::value && !MiniObject<T>;

} // namespace gstref

template <class T> class GstRef {
    static_assert(gstref::MiniObject<T> || gstref::Object<T>,
                  "GstRef holds GStreamer mini objects and GObjects only");

public:
    GstRef() = default;
    ~GstRef() { reset(); }

    // Takes over a reference the caller owns ("transfer full"). A GObject whose reference is
    // still floating is not owned yet: it is taken with adoptFloating.
    static GstRef adopt(T* object) {
        if constexpr (gstref::Object<T>) {
            assert((object == nullptr || !g_object_is_floating(object)) &&
                   "a floating reference is taken with adoptFloating");
        }
        return GstRef(object);
    }
    // Takes a reference of its own to an object owned elsewhere ("transfer none").
    static GstRef share(T* object) { return GstRef(object != nullptr ? ref(object) : nullptr); }
    // Takes over a newly made GObject whose reference is floating, as a new element's is. An
    // object handed over owned (gst_device_monitor_new, for one) is taken with adopt: sinking
    // it would add a reference that nothing releases.
    static GstRef adoptFloating(T* object) requires gstref::Object<T> {
        assert((object == nullptr || g_object_is_floating(object)) &&
               "an owned reference is taken with adopt");
        return GstRef(object != nullptr ? static_cast<T*>(g_object_ref_sink(object)) : nullptr);
    }

    GstRef(const GstRef& other) : m_object(other ? ref(other.m_object) : nullptr) {}
    GstRef(GstRef&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    GstRef& operator=(GstRef other) noexcept {
        std::swap(m_object, other.m_object);
        return *this;
    }

    T* get() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    // Gives the reference up to the caller.
    T* release() { return std::exchange(m_object, nullptr); }
    void reset() {
        if (T* object = std::exchange(m_object, nullptr)) {
            unref(object);
        }
    }

private:
    explicit GstRef(T* object) : m_object(object) {}

    static T* ref(T* object) {
        if constexpr (gstref::MiniObject<T>) {
            return reinterpret_cast<T*>(gst_mini_object_ref(GST_MINI_OBJECT_CAST(object)));
        } else {
            return static_cast<T*>(g_object_ref(object));
        }
    }
    static void unref(T* object) {
        if constexpr (gstref::MiniObject<T>) {
            gst_mini_object_unref(GST_MINI_OBJECT_CAST(object));
        } else {
            g_object_unref(object);
        }
    }

    T* m_object = nullptr;
};
