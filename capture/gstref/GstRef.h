#pragma once
// An owning reference to a GStreamer or GLib object: released when the holder goes, taken anew
// when it is copied. GStreamer's mini objects (caps, samples, buffers, messages) are released
// with gst_mini_object_unref, everything else as a GObject.

#include <gst/gst.h>

#include <type_traits>
#include <utility>

template <class T> class GstRef {
public:
    GstRef() = default;
    ~GstRef() { reset(); }

    // Takes over a reference the caller owns ("transfer full").
    static GstRef adopt(T* object) { return GstRef(object); }
    // Takes a reference of its own to an object owned elsewhere ("transfer none").
    static GstRef share(T* object) { return GstRef(object != nullptr ? ref(object) : nullptr); }
    // Takes over a newly made object whose reference may still be floating, as elements are.
    static GstRef adoptFloating(T* object) {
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

    static constexpr bool IsMiniObject =
        std::is_same_v<T, GstCaps> || std::is_same_v<T, GstSample> ||
        std::is_same_v<T, GstBuffer> || std::is_same_v<T, GstMessage>;

    static T* ref(T* object) {
        if constexpr (IsMiniObject) {
            return reinterpret_cast<T*>(gst_mini_object_ref(GST_MINI_OBJECT_CAST(object)));
        } else {
            return static_cast<T*>(g_object_ref(object));
        }
    }
    static void unref(T* object) {
        if constexpr (IsMiniObject) {
            gst_mini_object_unref(GST_MINI_OBJECT_CAST(object));
        } else {
            g_object_unref(object);
        }
    }

    T* m_object = nullptr;
};
