/*
 * Makes JUCE images whose pixels live in an anonymous memory mapping when they are large enough,
 * and plain software images otherwise or when mapping fails. MappedImageType creates
 * MappedPixelData, which lays rows out as JUCE's software images do and hands the renderer and
 * BitmapData pointers into the mapping. remakePicture lets a replacement picture take over the
 * previous picture's mapping when that picture is its only user and the mapping is big enough, so
 * repeated resizes seldom map anew. isMappedPicture tells the two kinds apart.
 */
#include "MappedPicture.h"

#include <cstring>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

namespace vx
{

namespace
{

int pixelStrideOf (juce::Image::PixelFormat format)
{
    // RGB takes 3 bytes, ARGB 4, and any other format 1.
    return format == juce::Image::RGB ? 3 : (format == juce::Image::ARGB ? 4 : 1);
}

// JUCE's software layout: rows of whole pixels, each padded to 4 bytes.
int lineStrideOf (juce::Image::PixelFormat format, int width)
{
    // For example RGB at width 5 gives 15 + 3 = 18, masked down to 16; a width of 0 still counts
    // as one pixel.
    return (pixelStrideOf (format) * juce::jmax (1, width) + 3) & ~3;
}

size_t bytesOf (juce::Image::PixelFormat format, int width, int height)
{
    // The product is taken in size_t, not int, so large pictures do not overflow.
    return (size_t) lineStrideOf (format, width) * (size_t) juce::jmax (1, height);
}

size_t pageSize()
{
    // Queried once and cached in the function-local static.
    static const auto size = (size_t) sysconf (_SC_PAGESIZE);
    return size;
}

// An anonymous private mapping: zero-filled, given back to the system by unmap.
struct Mapping
{
    juce::uint8* data = nullptr;
    size_t capacity = 0;

    static Mapping make (size_t bytes, bool roomy)
    {
        const auto page = pageSize();
        // Room for a larger size, so that a growing drag maps anew every few sizes only.
        const size_t capacity = ((roomy ? 2 * bytes : bytes + bytes / 4) + page - 1) / page * page;
        void* p = mmap (nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // An empty Mapping has null data, which create turns into the software fallback.
        if (p == MAP_FAILED)
            return {};
        return { static_cast<juce::uint8*> (p), capacity };
    }

    void release() noexcept
    {
        // The null check lets release run again harmlessly, as the destructor does after
        // takeMapping has emptied the mapping.
        if (data != nullptr)
            munmap (data, capacity);
        data = nullptr;
        capacity = 0;
    }
};

class MappedPixelData;

class MappedImageType final : public juce::ImageType
{
public:
    explicit MappedImageType (bool roomyIn = false) : roomy (roomyIn) {}
    const bool roomy;

    juce::ImagePixelData::Ptr create (juce::Image::PixelFormat format, int width, int height, bool clear) const override;
    int getTypeID() const override { return 0x766d6170; }
};

class MappedPixelData final : public juce::ImagePixelData
{
public:
    MappedPixelData (juce::Image::PixelFormat format, int w, int h, Mapping m)
        : juce::ImagePixelData (format, w, h),
          pixelStride (pixelStrideOf (format)),
          lineStride (lineStrideOf (format, w)),
          mapping (m)
    {
    }

    ~MappedPixelData() override { mapping.release(); }

    // Hands the mapping over to a picture that replaces this one (this one then holds none).
    Mapping takeMapping() noexcept { return std::exchange (mapping, Mapping {}); }
    size_t getCapacity() const noexcept { return mapping.capacity; }

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        // Drawing through the renderer changes the pixels, so listeners are told before it is
        // handed out.
        sendDataChangeMessage();
        return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (juce::Image (*this));
    }

    void initialiseBitmapData (juce::Image::BitmapData& bitmap, int x, int y, juce::Image::BitmapData::ReadWriteMode mode) override
    {
        const auto offset = (size_t) x * (size_t) pixelStride + (size_t) y * (size_t) lineStride;
        bitmap.data = mapping.data + offset;
        // Counts the bytes from the requested pixel to the end of the last row.
        bitmap.size = (size_t) height * (size_t) lineStride - offset;
        bitmap.pixelFormat = pixelFormat;
        bitmap.lineStride = lineStride;
        bitmap.pixelStride = pixelStride;
        if (mode != juce::Image::BitmapData::readOnly)
            sendDataChangeMessage();
    }

    juce::ImagePixelData::Ptr clone() override
    {
        // The copy uses a non-roomy mapping and copies every row in one block.
        auto copy = MappedImageType().create (pixelFormat, width, height, false);
        juce::Image target (copy);
        const juce::Image::BitmapData to (target, juce::Image::BitmapData::writeOnly);
        std::memcpy (to.data, mapping.data, (size_t) lineStride * (size_t) height);
        return copy;
    }

    std::unique_ptr<juce::ImageType> createType() const override { return std::make_unique<MappedImageType>(); }

private:
    const int pixelStride, lineStride;
    Mapping mapping;
};

juce::ImagePixelData::Ptr MappedImageType::create (juce::Image::PixelFormat format, int width, int height, bool clear) const
{
    // A fresh anonymous mapping is already zero-filled, so clear needs no work here.
    const auto mapping = Mapping::make (bytesOf (format, width, height), roomy);
    if (mapping.data == nullptr)
        return juce::SoftwareImageType().create (format, width, height, clear);
    return juce::ImagePixelData::Ptr (new MappedPixelData (format, width, height, mapping));
}

} // namespace

namespace
{
juce::Image makePicture (juce::Image::PixelFormat format, int width, int height, bool clear, bool roomy)
{
    // Zero or negative sizes give a null image.
    if (width <= 0 || height <= 0)
        return {};
    if (bytesOf (format, width, height) < mappedPictureBytes)
        return juce::Image (format, width, height, clear, juce::SoftwareImageType());
    return juce::Image (MappedImageType (roomy).create (format, width, height, clear));
}
} // namespace

juce::Image makePicture (juce::Image::PixelFormat format, int width, int height, bool clear)
{
    return makePicture (format, width, height, clear, false);
}

juce::Image remakePicture (juce::Image& previous, juce::Image::PixelFormat format, int width, int height, bool clear,
                           bool transient)
{
    const auto bytes = bytesOf (format, width, height);
    auto* old = dynamic_cast<MappedPixelData*> (previous.getPixelData());
    // Besides fitting, a non-transient picture may use at most twice the bytes it needs; with
    // capacity 20480 and 9000 bytes needed, a transient picture reuses it while a non-transient
    // one maps anew.
    if (old != nullptr && old->getReferenceCount() == 1 && width > 0 && height > 0 && bytes >= mappedPictureBytes
        && old->getCapacity() >= bytes && (transient || old->getCapacity() <= 2 * bytes))
    {
        // The mapping is taken before previous is reset, so the old pixel data's destructor
        // releases an empty mapping instead of memory the new picture now uses.
        juce::Image picture (juce::ImagePixelData::Ptr (new MappedPixelData (format, width, height, old->takeMapping())));
        previous = {};
        if (clear)
        {
            const juce::Image::BitmapData data (picture, juce::Image::BitmapData::writeOnly);
            // Reused memory still holds the old pixels, unlike a fresh mapping, so clearing needs
            // an explicit zero fill.
            std::memset (data.data, 0, bytes);
        }
        return picture;
    }
    previous = {};
    // A transient picture is made roomy, with twice the needed capacity.
    return makePicture (format, width, height, clear, transient);
}

bool isMappedPicture (const juce::Image& picture)
{
    // Software images, including fallbacks from failed mappings, give false.
    return dynamic_cast<MappedPixelData*> (picture.getPixelData()) != nullptr;
}

} // namespace vx
