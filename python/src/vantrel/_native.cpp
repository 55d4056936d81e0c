// The vantrel extension module: pictures over numpy arrays, the picture
// operations and audio streams of vantrel_ext.h, and the seven exports of
// vantrel.h.  Every library call runs with the GIL released, on an engine
// (or context) that belongs to the calling thread.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <array>
#include <chrono>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantrel.h"
#include "vantrel_ext.h"

namespace py = pybind11;

namespace {

// ---------------------------------------------------------------------------
// Errors: a result code becomes the exception of vantrel._errors named after it.

[[noreturn]] void raiseResult(const char* function, int32_t result) {
    // Must run with the GIL held, since it imports a module and builds a Python object; the
    // callers below reach it only after their unlocked block has ended. The import is made at the
    // time of the error, so loading this module doesn't need vantrel._errors.
    py::object make = py::module_::import("vantrel._errors").attr("from_result");
    py::object error = make(function, result);
    // The raised class is the type of whatever from_result returned, so the mapping from code to
    // exception lives in Python alone. The finished object is set as the value, which keeps the
    // attributes from_result gave it.
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
    throw py::error_already_set();
}

[[noreturn]] void valueError(const std::string& message) { throw py::value_error(message); }

// ---------------------------------------------------------------------------
// One engine and one legacy context per thread, made on first use, freed when
// the thread ends.

struct EngineSlot {
    VantrelEngine* engine = nullptr;
    ~EngineSlot() { vantrel_engine_free(engine); }
};

// Returns a borrowed pointer that must stay on the calling thread: the operations run without the
// GIL, and two calls on one engine must not overlap, so each thread has its own. A failed creation
// leaves the slot null, and the next call tries again.
VantrelEngine* threadEngine() {
    thread_local EngineSlot slot;
    if (!slot.engine) {
        slot.engine = vantrel_engine_new();
        if (!slot.engine) throw std::bad_alloc();
    }
    return slot.engine;
}

// ---------------------------------------------------------------------------
// Formats and their planes.

struct Format {
    uint32_t code;
    const char* name;
    int planes;
    // Right shifts from luma to chroma coordinates: 1 halves a side, 0 keeps it. planeShape also
    // uses the shift as its rounding term, which holds for 0 and 1 only.
    int chromaShiftX, chromaShiftY;
    bool interleavedChroma;  // NV12, NV21
    int pixelBytes;          // packed RGB; 0 for YUV
};

// Entries have static lifetime and one address each. Picture::format points into this table and
// checkOutput compares those pointers, so a Format must not be copied and then used as a picture's
// format.
const Format kFormats[] = {
    {VANTREL_FORMAT_I420, "i420", 3, 1, 1, false, 0},   {VANTREL_FORMAT_YV12, "yv12", 3, 1, 1, false, 0},
    {VANTREL_FORMAT_NV12, "nv12", 2, 1, 1, true, 0},    {VANTREL_FORMAT_NV21, "nv21", 2, 1, 1, true, 0},
    {VANTREL_FORMAT_I422, "i422", 3, 1, 0, false, 0},   {VANTREL_FORMAT_I444, "i444", 3, 0, 0, false, 0},
    {VANTREL_FORMAT_BGRA, "bgra", 1, 0, 0, false, 4},   {VANTREL_FORMAT_RGBA, "rgba", 1, 0, 0, false, 4},
    {VANTREL_FORMAT_ARGB, "argb", 1, 0, 0, false, 4},   {VANTREL_FORMAT_ABGR, "abgr", 1, 0, 0, false, 4},
    {VANTREL_FORMAT_RGB24, "rgb24", 1, 0, 0, false, 3}, {VANTREL_FORMAT_BGR24, "bgr24", 1, 0, 0, false, 3},
};

// Names match without regard to ASCII case, independent of the locale; the short forms rgb and bgr
// mean the 3-byte layouts. The reference returned points into kFormats, so its address may be
// kept.
const Format& formatByName(const std::string& name) {
    std::string lower;
    for (char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (lower == "rgb") lower = "rgb24";
    if (lower == "bgr") lower = "bgr24";
    for (const Format& f : kFormats)
        if (lower == f.name) return f;
    valueError("unknown format '" + name + "'");
}

// Accepts a name or a numeric code and gives the table entry. Unlike matrix and range codes, an
// unknown format code is refused here, because the plane layout can't be computed without an
// entry.
const Format& formatOf(const py::object& value) {
    if (py::isinstance<py::str>(value)) return formatByName(value.cast<std::string>());
    if (py::isinstance<py::int_>(value)) {
        uint32_t code = value.cast<uint32_t>();
        for (const Format& f : kFormats)
            if (f.code == code) return f;
        valueError("unknown format code " + std::to_string(code));
    }
    throw py::type_error("a format is a name such as 'i420' or a VANTREL_FORMAT_* code");
}

// Size of one plane in bytes rather than pixels. rowBytes is a multiple of components: a 640 pixel
// wide nv12 chroma plane has rowBytes 640 and components 2, which is 320 pairs.
struct PlaneShape {
    size_t rows, rowBytes, components;  // components: bytes a pixel within a row
};

PlaneShape planeShape(const Format& f, uint32_t w, uint32_t h, int i) {
    // Packed RGB has a single plane, so the index plays no part. The width is widened to size_t
    // before the multiplication.
    if (f.pixelBytes) return {h, size_t(w) * f.pixelBytes, size_t(f.pixelBytes)};
    if (i == 0) return {h, w, 1};
    // Rounds up, so an odd side keeps a chroma sample for its last column or row: width 5 with
    // shift 1 gives (5 + 1) >> 1 = 3, and with shift 0 it stays 5. The shift equals the needed
    // bias 2^shift - 1 only for shifts 0 and 1.
    size_t cw = (size_t(w) + f.chromaShiftX) >> f.chromaShiftX;
    size_t ch = (size_t(h) + f.chromaShiftY) >> f.chromaShiftY;
    if (f.interleavedChroma) return {ch, 2 * cw, 2};
    return {ch, cw, 1};
}

// Sums rows times row bytes over the planes. For 5x3, i420 needs 15 + 3*2 + 3*2 = 27 bytes, nv12
// 15 + 6*2 = 27, i422 15 + 3*3 + 3*3 = 33 and rgb24 15*3 = 45.
size_t tightBytes(const Format& f, uint32_t w, uint32_t h) {
    size_t total = 0;
    for (int i = 0; i < f.planes; ++i) {
        PlaneShape s = planeShape(f, w, h, i);
        total += s.rows * s.rowBytes;
    }
    return total;
}

// Takes 64-bit values so that a size is judged before it is narrowed to uint32_t. Within these
// limits the largest tight picture, 4 bytes a pixel, is 2^30 bytes, so the size sums can't
// overflow.
void checkSize(int64_t w, int64_t h) {
    if (w < 1 || h < 1 || w > 16384 || h > 16384)
        valueError("width and height must be 1 to 16384, not " + std::to_string(w) + "x" + std::to_string(h));
}

// Matrix and range by name or code.
uint32_t matrixOf(const py::object& value) {
    if (value.is_none()) return VANTREL_MATRIX_UNSPECIFIED;
    // Integer codes pass through unchecked; an unknown one is refused by the library when an
    // operation reads the record. The names below are matched exactly, in lower case, unlike
    // format names.
    if (py::isinstance<py::int_>(value)) return value.cast<uint32_t>();
    std::string s = value.cast<std::string>();
    if (s == "bt601" || s == "601" || s == "smpte170m" || s == "bt470bg") return VANTREL_MATRIX_BT601;
    if (s == "bt709" || s == "709") return VANTREL_MATRIX_BT709;
    if (s == "bt2020" || s == "bt2020nc" || s == "bt2020_ncl" || s == "2020") return VANTREL_MATRIX_BT2020_NCL;
    if (s == "auto" || s == "unspecified") return VANTREL_MATRIX_UNSPECIFIED;
    valueError("unknown matrix '" + s + "' (bt601, bt709, bt2020, auto)");
}

// The inverse of matrixOf for display. Code 5 can only come in as an integer and reads back as
// bt601, because the library treats 5 and 6 as the same matrix; an unknown code gives a word
// instead of an exception.
const char* matrixName(uint32_t m) {
    switch (m) {
    case VANTREL_MATRIX_BT601:
    case 5: return "bt601";
    case VANTREL_MATRIX_BT709: return "bt709";
    case VANTREL_MATRIX_BT2020_NCL: return "bt2020";
    case VANTREL_MATRIX_UNSPECIFIED: return "auto";
    default: return "unknown";
    }
}

uint32_t rangeOf(const py::object& value) {
    if (value.is_none()) return VANTREL_RANGE_LIMITED;
    // As with the matrix, an integer is stored as given and judged later by the library, so
    // rangeName has to cope with unknown values.
    if (py::isinstance<py::int_>(value)) return value.cast<uint32_t>();
    std::string s = value.cast<std::string>();
    if (s == "limited" || s == "tv" || s == "studio") return VANTREL_RANGE_LIMITED;
    if (s == "full" || s == "pc" || s == "jpeg") return VANTREL_RANGE_FULL;
    valueError("unknown range '" + s + "' (limited, full)");
}

const char* rangeName(uint32_t r) {
    return r == VANTREL_RANGE_FULL ? "full" : r == VANTREL_RANGE_LIMITED ? "limited" : "unknown";
}

// ---------------------------------------------------------------------------
// Planes as numpy arrays.

std::string dtypeName(const py::dtype& d) { return d.attr("name").cast<std::string>(); }

// An array over obj: itself, a view of a buffer (bytes, memoryview, PyAV's
// planes), or numpy's conversion of anything else.
py::array toArray(const py::handle& obj) {
    // An existing array is returned as it is, with its dtype, strides and read-only flag, so the
    // callers check those themselves.
    if (py::isinstance<py::array>(obj)) return py::reinterpret_borrow<py::array>(obj);
    // The memoryview matters for bytes: numpy would turn a bare bytes object into a single string
    // scalar, while a memoryview of it becomes a 1-D uint8 array over the same memory.
    if (PyObject_CheckBuffer(obj.ptr()))
        return py::module_::import("numpy").attr("asarray")(py::memoryview(py::reinterpret_borrow<py::object>(obj)));
    // Gives a null array when numpy can't convert the object, so callers must test the result
    // before using it.
    return py::array::ensure(obj);
}

// Tests kind and size together: bool (kind b) and int8 (kind i) also take one byte but are
// refused.
bool isUint8(const py::array& a) { return a.dtype().kind() == 'u' && a.dtype().itemsize() == 1; }

// The array a plane is read from or written to.  Inputs whose rows are not
// contiguous bytes (a column step, a broadcast) are copied once; outputs must
// be writable with contiguous rows.  Row strides of any sign are kept.
py::array planeArray(const py::handle& obj, const PlaneShape& s, int index, bool output, const char* role) {
    py::array a = toArray(obj);
    // The pending Python error, if there is one, is cleared so that the type error naming the
    // plane is what the user sees.
    if (!a) {
        PyErr_Clear();
        throw py::type_error((*role ? std::string(role) + " plane " : std::string("plane ")) + std::to_string(index) +
                             " is not an array");
    }
    auto where = [&] {
        return (*role ? std::string(role) + " plane " : std::string("plane ")) + std::to_string(index);
    };
    if (!isUint8(a)) valueError(where() + ": dtype " + dtypeName(a.dtype()) + ", expected uint8");
    // Two layouts are accepted for a plane with several bytes a pixel. The chroma plane of a
    // 640x480 nv12 picture may be (240, 640) or (240, 320, 2), and rgb24 of that size (480, 1920)
    // or (480, 640, 3). One-byte planes must be 2-D.
    bool shapeOk = false;
    if (a.ndim() == 2)
        shapeOk = size_t(a.shape(0)) == s.rows && size_t(a.shape(1)) == s.rowBytes;
    else if (a.ndim() == 3 && s.components > 1)
        shapeOk = size_t(a.shape(0)) == s.rows && size_t(a.shape(1)) * s.components == s.rowBytes &&
                  size_t(a.shape(2)) == s.components;
    if (!shapeOk) {
        std::string got = "(";
        for (py::ssize_t d = 0; d < a.ndim(); ++d) got += (d ? ", " : "") + std::to_string(a.shape(d));
        // A 1-D shape is printed as Python prints it, with the trailing comma, for example (5,).
        got += a.ndim() == 1 ? ",)" : ")";
        std::string want = "(" + std::to_string(s.rows) + ", " + std::to_string(s.rowBytes) + ")";
        if (s.components > 1)
            want += " or (" + std::to_string(s.rows) + ", " + std::to_string(s.rowBytes / s.components) + ", " +
                    std::to_string(s.components) + ")";
        valueError(where() + ": shape " + got + ", expected " + want);
    }
    // The array has 2 or 3 dimensions once the shape test has passed. In 3-D both inner strides
    // must fit: for rgb24 the bytes are 1 apart and the pixels 3 apart. A channel flip such as
    // a[..., ::-1] has an inner stride of -1 and fails.
    bool rowsContiguous =
        a.ndim() == 2 ? a.strides(1) == 1 : (a.strides(2) == 1 && size_t(a.strides(1)) == s.components);
    py::ssize_t rowStride = a.strides(0);
    // The magnitude is compared, so a bottom-up view with stride -640 passes for rows of 640
    // bytes. A broadcast over rows has stride 0 and fails. With a single row there is no next row,
    // so its stride is ignored.
    bool stridesOk = s.rows == 1 || size_t(rowStride < 0 ? -rowStride : rowStride) >= s.rowBytes;
    // An output is refused rather than copied: the library would fill the copy and the caller's
    // array would stay unchanged.
    if (output) {
        if (!a.writeable()) valueError(where() + " is read-only");
        if (!rowsContiguous || !stridesOk) valueError(where() + ": each row must be contiguous bytes");
        return a;
    }
    // The copy is C-ordered, which makes both conditions true. From here on the plane is separate
    // from the caller's array, so later changes to one don't show in the other.
    if (!rowsContiguous || !stridesOk) a = py::array_t<uint8_t, py::array::c_style | py::array::forcecast>::ensure(a);
    return a;
}

// ---------------------------------------------------------------------------
// Pictures.

struct Picture {
    const Format* format = nullptr;
    uint32_t width = 0, height = 0;
    uint32_t matrix = VANTREL_MATRIX_UNSPECIFIED, range = VANTREL_RANGE_LIMITED;
    // Entries at or beyond the format's plane count stay null objects; loops must run to
    // format->planes.
    std::array<py::object, 4> planes;  // numpy arrays (objects: a default py::array would allocate one)

    // Borrows without a type check, so it is valid only for an index below the format's plane
    // count, where an array has been stored.
    py::array plane(int i) const { return py::reinterpret_borrow<py::array>(planes[i]); }
    py::object buffer = py::none();  // the tight buffer the planes live in, when there is one
    bool writable = true;

    // Builds the C view of the picture for one call. It touches numpy objects and so needs the
    // GIL; the operations build their records before unlocking. The pointers are borrowed and stay
    // valid only while the arrays are alive, so the Picture must outlive the record.
    VantrelPicture record() const {
        VantrelPicture p;
        vantrel_picture_init(&p, format->code, width, height);
        for (int i = 0; i < format->planes; ++i) {
            py::array a = plane(i);
            // The constness is cast away because the record type has only mutable pointers, even
            // for a source over read-only memory such as bytes. For destinations, scale, repack
            // and rotate first have checkOutput refuse read-only planes.
            p.plane[i] = static_cast<uint8_t*>(const_cast<void*>(a.data()));
            ptrdiff_t stride = a.strides(0);
            PlaneShape s = planeShape(*format, width, height, i);
            // numpy may report any stride for a dimension of length 1, while the library demands
            // at least one row's bytes in magnitude, so a single row gets its tight stride.
            if (s.rows == 1) stride = ptrdiff_t(s.rowBytes);
            p.stride[i] = stride;
        }
        p.matrix = matrix;
        p.range = range;
        return p;
    }
};

// Views of a tight buffer (1-D uint8 array) as the planes of a picture.
void viewPlanes(Picture& pic, const py::array& base, size_t offset0) {
    // offset runs through the planes in table order. For i420 at 4x4 from offset 0, Y starts at 0,
    // the second plane at 16 and the third at 20, ending at 24. The base must hold offset0 plus
    // tightBytes; the callers see to that.
    size_t offset = offset0;
    auto* data = static_cast<uint8_t*>(const_cast<void*>(base.data()));
    for (int i = 0; i < pic.format->planes; ++i) {
        PlaneShape s = planeShape(*pic.format, pic.width, pic.height, i);
        std::vector<py::ssize_t> shape, strides;
        // RGB planes are given as (h, w, bytes) so that they index by pixel. Interleaved chroma
        // stays 2-D here, with both samples of a pair counted as columns.
        if (pic.format->pixelBytes) {
            shape = {py::ssize_t(s.rows), py::ssize_t(s.rowBytes / s.components), py::ssize_t(s.components)};
            strides = {py::ssize_t(s.rowBytes), py::ssize_t(s.components), 1};
        } else {
            shape = {py::ssize_t(s.rows), py::ssize_t(s.rowBytes)};
            strides = {py::ssize_t(s.rowBytes), 1};
        }
        // Passing base as the owner keeps the buffer alive for as long as any plane view exists,
        // prevents a copy, and gives the view the base's read-only flag.
        pic.planes[i] = py::array(py::dtype::of<uint8_t>(), shape, strides, data + offset, base);
        offset += s.rows * s.rowBytes;
    }
    pic.buffer = base;
    pic.writable = base.writeable();
}

// The size is checked before the allocation, which is left uninitialised: the operations rely on
// the library to fill it. The picture owns one buffer through its planes and its buffer field.
Picture emptyPicture(const Format& f, uint32_t w, uint32_t h, uint32_t matrix, uint32_t range) {
    checkSize(w, h);
    Picture pic;
    pic.format = &f;
    pic.width = w;
    pic.height = h;
    pic.matrix = matrix;
    pic.range = range;
    py::array_t<uint8_t> base(py::ssize_t(tightBytes(f, w, h)));
    viewPlanes(pic, base, 0);
    return pic;
}

Picture pictureFromPlanes(const py::object& formatSpec, const py::object& planesObj, const py::object& matrix,
                          const py::object& range) {
    const Format& f = formatOf(formatSpec);
    std::vector<py::object> list;
    // A lone array or buffer is taken as one plane and not iterated, so an RGB picture needs no
    // list around it. An array of shape (3, h, w) therefore counts as one plane, not three.
    if (py::isinstance<py::array>(planesObj) || py::isinstance<py::buffer>(planesObj)) {
        list.push_back(planesObj);
    } else {
        for (py::handle h : planesObj) list.push_back(py::reinterpret_borrow<py::object>(h));
    }
    if (int(list.size()) != f.planes)
        valueError(std::string(f.name) + " has " + std::to_string(f.planes) + " plane(s), " +
                   std::to_string(list.size()) + " given");
    // Plane 0 alone fixes the picture's size, and the other planes are then checked against it.
    // Two dimensions are required here because shape(0) and shape(1) are read next.
    py::array first = toArray(list[0]);
    if (!first || first.ndim() < 2) valueError("plane 0 must be a 2-D (or, for RGB, 3-D) uint8 array");
    int64_t h = first.shape(0);
    // For a 2-D RGB array the division may drop a remainder: 10 columns of rgb24 give width 3.
    // planeArray then expects 9 bytes a row, finds 10 and refuses, so no partial pixel gets
    // through.
    int64_t w = f.pixelBytes ? (first.ndim() == 3 ? first.shape(1) : first.shape(1) / f.pixelBytes) : first.shape(1);
    checkSize(w, h);
    Picture pic;
    pic.format = &f;
    pic.width = uint32_t(w);
    pic.height = uint32_t(h);
    pic.matrix = matrixOf(matrix);
    pic.range = rangeOf(range);
    for (int i = 0; i < f.planes; ++i) {
        pic.planes[i] = planeArray(list[i], planeShape(f, pic.width, pic.height, i), i, false, "");
        // One read-only plane makes the whole picture read-only.
        pic.writable = pic.writable && pic.plane(i).writeable();
    }
    return pic;
}

Picture pictureFromBuffer(const py::object& bufferObj, const py::object& formatSpec, uint32_t w, uint32_t h,
                          const py::object& matrix, const py::object& range) {
    const Format& f = formatOf(formatSpec);
    checkSize(w, h);
    py::array a = toArray(bufferObj);
    if (!a) {
        PyErr_Clear();
        throw py::type_error("buffer must support the buffer protocol");
    }
    if (!isUint8(a)) valueError("buffer: dtype " + dtypeName(a.dtype()) + ", expected uint8");
    // Contiguity is what makes the plane offsets valid and lets the flattening below be a view.
    if (!(a.flags() & py::array::c_style))
        valueError("buffer must be C-contiguous (use Picture(format, planes) for strided planes)");
    // A larger buffer is accepted and its surplus ignored. An i420 picture of 1920x1080 needs
    // 2073600 + 2 * 518400 = 3110400 bytes, the size of a (1620, 1920) array.
    size_t need = tightBytes(f, w, h);
    if (size_t(a.size()) < need)
        valueError("buffer holds " + std::to_string(a.size()) + " bytes, " + std::string(f.name) + " " +
                   std::to_string(w) + "x" + std::to_string(h) + " needs " + std::to_string(need));
    Picture pic;
    pic.format = &f;
    pic.width = w;
    pic.height = h;
    pic.matrix = matrixOf(matrix);
    pic.range = rangeOf(range);
    // On a C-contiguous array reshape(-1) returns a view, so the planes keep pointing at the
    // caller's memory and hold a reference to it. The buffer property shows this whole flat view,
    // surplus bytes included.
    py::array flat = a.attr("reshape")(-1);
    viewPlanes(pic, flat, 0);
    return pic;
}

// A picture given as an output: same format, the size asked for.
void checkOutput(const Picture& out, const Format* format, uint32_t w, uint32_t h, const char* op) {
    // Pointer comparison is enough because formats are entries of kFormats. A null format skips
    // the test, which rotate uses to leave the choice of format to the library.
    if (format && out.format != format)
        valueError(std::string(op) + ": out is " + out.format->name + ", expected " + format->name);
    if (out.width != w || out.height != h)
        valueError(std::string(op) + ": out is " + std::to_string(out.width) + "x" + std::to_string(out.height) +
                   ", expected " + std::to_string(w) + "x" + std::to_string(h));
    // planeArray is called for its checks and its result dropped: in output mode it returns the
    // same array or throws. This is where a read-only out picture is refused.
    for (int i = 0; i < out.format->planes; ++i)
        planeArray(out.planes[i], planeShape(*out.format, w, h, i), i, true, "out");
}

Picture crop(const Picture& pic, int64_t x, int64_t y, int64_t w, int64_t h) {
    // The window must have at least one pixel and lie wholly inside; it is not clamped. An empty
    // slice arrives here with length 0 and is refused too.
    if (x < 0 || y < 0 || w < 1 || h < 1 || x + w > pic.width || y + h > pic.height)
        valueError("crop window (" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(w) + ", " +
                   std::to_string(h) + ") does not lie inside " + std::to_string(pic.width) + "x" +
                   std::to_string(pic.height));
    const Format& f = *pic.format;
    // An odd start would fall inside a chroma sample. The width and height may be odd, since
    // planeShape rounds the chroma size up.
    if (!f.pixelBytes && ((f.chromaShiftX && (x & 1)) || (f.chromaShiftY && (y & 1))))
        valueError(std::string("a ") + f.name + " window must start on a chroma sample (even " +
                   (f.chromaShiftY ? "x and y" : "x") + ")");
    // Starts from a copy to carry over format, matrix, range and the writable flag; size and
    // planes are replaced below. The tight buffer is dropped because a window's rows in general
    // have gaps between them.
    Picture out = pic;
    out.width = uint32_t(w);
    out.height = uint32_t(h);
    out.buffer = py::none();
    for (int i = 0; i < f.planes; ++i) {
        py::array a = pic.plane(i);
        PlaneShape s = planeShape(f, pic.width, pic.height, i);
        PlaneShape ws = planeShape(f, uint32_t(w), uint32_t(h), i);
        // Luma and RGB planes use the window's own coordinates, chroma planes the shifted ones.
        // For x = 6, y = 4 the chroma start of nv12 is row 2, column 3, which is 3 * 2 = 6 bytes
        // in; for i420 it is row 2 and 3 bytes in.
        int64_t row = i == 0 || f.pixelBytes ? y : (y >> f.chromaShiftY);
        int64_t col = i == 0 || f.pixelBytes ? x : (x >> f.chromaShiftX);
        size_t colBytes = size_t(col) * s.components;
        // The row stride is signed, so on a bottom-up picture this steps back in memory to reach a
        // later row.
        auto* start = static_cast<uint8_t*>(const_cast<void*>(a.data())) + row * a.strides(0) + colBytes;
        std::vector<py::ssize_t> shape(a.shape(), a.shape() + a.ndim());
        std::vector<py::ssize_t> strides(a.strides(), a.strides() + a.ndim());
        // Only the lengths change and the strides stay the parent's. A 3-D plane counts pixels in
        // its second dimension, a 2-D one counts bytes, hence the two cases.
        shape[0] = py::ssize_t(ws.rows);
        shape[1] = a.ndim() == 3 ? py::ssize_t(ws.rowBytes / ws.components) : py::ssize_t(ws.rowBytes);
        // The parent plane is the owner of the view, so a window keeps the pixels alive after the
        // picture it was cut from is gone, and it is read-only when the parent is.
        out.planes[i] = py::array(a.dtype(), shape, strides, start, a);
    }
    return out;
}

// (start, length) of a slice along a side of n, step 1 only.
std::pair<int64_t, int64_t> sliceOf(const py::handle& item, int64_t n, const char* axis) {
    if (py::isinstance<py::slice>(item)) {
        py::ssize_t start, stop, step, length;
        // compute applies Python's slice rules: missing ends are filled in, negative ones count
        // from the end, and ends beyond n are cut to it. For n = 480, [400:1000] gives start 400
        // and length 80.
        if (!py::reinterpret_borrow<py::slice>(item).compute(n, &start, &stop, &step, &length))
            throw py::error_already_set();
        if (step != 1) valueError(std::string("a picture slice takes no step (") + axis + ")");
        return {start, length};
    }
    throw py::type_error("pictures are cropped with slices: picture[y0:y1, x0:x1]");
}

std::string reprOf(const Picture& p) {
    std::string s = "<vantrel.Picture " + std::string(p.format->name) + " " + std::to_string(p.width) + "x" +
                    std::to_string(p.height);
    // Matrix and range are shown for YUV only, since they have no bearing on RGB pictures.
    if (!p.format->pixelBytes) s += std::string(" ") + matrixName(p.matrix) + " " + rangeName(p.range);
    s += ">";
    return s;
}

// The tight bytes of a picture, plane after plane, whatever its strides.
py::bytes tightCopy(const Picture& p) {
    // Copies row by row, so padding between rows is left out and bottom-up pictures come out in
    // top-down order. The result has exactly the layout that viewPlanes reads.
    size_t total = tightBytes(*p.format, p.width, p.height);
    std::string out(total, '\0');
    VantrelPicture r = p.record();
    size_t offset = 0;
    for (int i = 0; i < p.format->planes; ++i) {
        PlaneShape s = planeShape(*p.format, p.width, p.height, i);
        for (size_t row = 0; row < s.rows; ++row) {
            // The row index is made signed before the multiplication; as an unsigned value it
            // would turn a negative stride into a huge offset.
            std::memcpy(&out[offset], r.plane[i] + ptrdiff_t(row) * r.stride[i], s.rowBytes);
            offset += s.rowBytes;
        }
    }
    return py::bytes(out);
}

// ---------------------------------------------------------------------------
// Picture operations.

uint32_t methodOf(const py::object& value) {
    // Integer codes go to the library as they are, which judges them; the names are matched
    // exactly.
    if (py::isinstance<py::int_>(value)) return value.cast<uint32_t>();
    std::string s = value.cast<std::string>();
    if (s == "exact") return VANTREL_SCALE_EXACT;
    if (s == "fast") return VANTREL_SCALE_FAST;
    if (s == "auto") return VANTREL_SCALE_AUTO;
    valueError("unknown scaling method '" + s + "' (exact, fast, auto)");
}

uint32_t transformOf(const py::object& value) {
    // Integers are turned into text so that 90 and '90' take one path. These are degrees and not
    // the library's codes: 1 is refused, and so is -90.
    std::string s = py::isinstance<py::int_>(value) ? std::to_string(value.cast<int64_t>()) : value.cast<std::string>();
    uint32_t t = 0;
    std::string rest = s;
    // rfind with position 0 is a test for the prefix. One separator after it is dropped, and a '-'
    // there is a separator, not a sign: mirror-90, mirror_90 and mirror90 all mean the same as
    // mirror+90.
    if (rest.rfind("mirror", 0) == 0) {
        t |= VANTREL_MIRROR;
        rest = rest.substr(6);
        if (!rest.empty() && (rest[0] == '+' || rest[0] == '-' || rest[0] == '_')) rest = rest.substr(1);
    }
    // Plain 'mirror' ends here with rotation 0, giving 4; 'mirror+90' goes on to 4 | 1 = 5. An
    // empty string is taken as no rotation.
    if (rest.empty() || rest == "0") return t;
    if (rest == "90") return t | VANTREL_ROTATE_90;
    if (rest == "180") return t | VANTREL_ROTATE_180;
    if (rest == "270") return t | VANTREL_ROTATE_270;
    valueError("unknown transform '" + s + "' (0, 90, 180, 270, mirror, mirror+90, ...)");
}

template <typename Call>
void runPictureOp(const char* name, Call call) {
    // The engine is fetched on the calling thread before unlocking. The call itself runs without
    // the GIL, so it may use only the engine and the C records its caller has prepared, no Python
    // object.
    VantrelEngine* engine = threadEngine();
    int32_t r;
    {
        py::gil_scoped_release unlocked;
        r = call(engine);
    }
    // The check stands outside the block because raising needs the GIL, which is taken back when
    // the block ends.
    if (r != RESULT_OK) raiseResult(name, r);
}

Picture scale(const Picture& src, py::object width, py::object height, const py::object& method,
              std::optional<Picture> out) {
    uint32_t m = methodOf(method);
    // A missing side is read from out, and without out becomes -1, which the next check reports.
    // Each side is resolved on its own, so a given width can be combined with out's height, and
    // checkOutput then compares the result with out.
    int64_t w = width.is_none() ? (out ? int64_t(out->width) : -1) : width.cast<int64_t>();
    int64_t h = height.is_none() ? (out ? int64_t(out->height) : -1) : height.cast<int64_t>();
    if (w < 0 || h < 0) valueError("scale: give width and height (or out=)");
    checkSize(w, h);
    Picture dst;
    if (out) {
        checkOutput(*out, src.format, uint32_t(w), uint32_t(h), "scale");
        // The returned picture shares its arrays with out, so the caller gets the pixels in both;
        // matrix and range remain those of out. A new destination takes them from src instead.
        dst = *out;
    } else {
        dst = emptyPicture(*src.format, uint32_t(w), uint32_t(h), src.matrix, src.range);
    }
    // src and dst hold the arrays until the function returns, which keeps these records valid
    // while the GIL is released.
    VantrelPicture s = src.record(), d = dst.record();
    runPictureOp("vantrel_scale", [&](VantrelEngine* e) { return vantrel_scale(e, &s, &d, m); });
    return dst;
}

py::array rgbArray(const Format& f, uint32_t w, uint32_t h) {
    return py::array_t<uint8_t>({py::ssize_t(h), py::ssize_t(w), py::ssize_t(f.pixelBytes)});
}

py::array convert(const Picture& src, const py::object& formatSpec, const py::object& matrix, const py::object& range,
                  py::object out) {
    // The result is a plain array and not a Picture. Source planes and any overlap with the
    // destination are left to the library's own checks.
    const Format& f = formatOf(formatSpec);
    if (!f.pixelBytes) valueError(std::string("convert: ") + f.name + " is not an RGB format (see repack)");
    py::array dst;
    if (out.is_none()) {
        dst = rgbArray(f, src.width, src.height);
    } else {
        // The format's shape rule applies, so out may be (h, w, n) or (h, w * n). Its row stride
        // is passed on with its sign, which is how out[::-1] yields bottom-up rows.
        dst = planeArray(out, planeShape(f, src.width, src.height, 0), 0, true, "out");
    }
    VantrelPicture s = src.record();
    // The overrides change only this call's record; the matrix and range stored in src stay as
    // they were.
    if (!matrix.is_none()) s.matrix = matrixOf(matrix);
    if (!range.is_none()) s.range = rangeOf(range);
    VantrelPicture d;
    vantrel_picture_init(&d, f.code, src.width, src.height);
    d.plane[0] = static_cast<uint8_t*>(dst.mutable_data());
    // A single row gets the tight stride for the same reason as in Picture::record: numpy's value
    // for a dimension of length 1 can't be relied on.
    d.stride[0] = src.height == 1 ? ptrdiff_t(src.width) * f.pixelBytes : dst.strides(0);
    runPictureOp("vantrel_convert", [&](VantrelEngine* e) { return vantrel_convert(e, &s, &d); });
    return dst;
}

Picture repack(const Picture& src, const py::object& formatSpec, std::optional<Picture> out) {
    const Format& f = formatOf(formatSpec);
    Picture dst;
    if (out) {
        checkOutput(*out, &f, src.width, src.height, "repack");
        dst = *out;
    } else {
        if (f.pixelBytes) valueError(std::string("repack: ") + f.name + " is an RGB format (see convert)");
        // The new picture keeps the source's matrix and range, because repacking moves or averages
        // samples without changing what the values mean.
        dst = emptyPicture(f, src.width, src.height, src.matrix, src.range);
    }
    VantrelPicture s = src.record(), d = dst.record();
    runPictureOp("vantrel_repack", [&](VantrelEngine* e) { return vantrel_repack(e, &s, &d); });
    return dst;
}

Picture rotate(const Picture& src, const py::object& transformSpec, bool mirror, std::optional<Picture> out) {
    // The flag is ORed in, so mirror=True together with 'mirror+90' still mirrors once; the two
    // don't cancel.
    uint32_t t = transformOf(transformSpec) | (mirror ? uint32_t(VANTREL_MIRROR) : 0u);
    // The codes for 90 and 270 degrees are 1 and 3, so the low bit tells whether the sides swap. A
    // 640x480 source then needs a 480x640 destination; mirroring doesn't affect this.
    bool quarter = (t & 1u) != 0;
    uint32_t w = quarter ? src.height : src.width, h = quarter ? src.width : src.height;
    const Format* f = src.format;
    if (quarter && f->code == VANTREL_FORMAT_I422) f = &formatByName("i420");  // a quarter turn of 4:2:2 is 4:2:0
    Picture dst;
    if (out) {
        // Only size and writability are checked here; an out picture of an unsuitable format is
        // refused by the library, which knows the i422 rule.
        checkOutput(*out, nullptr, w, h, "rotate");
        dst = *out;
    } else {
        dst = emptyPicture(*f, w, h, src.matrix, src.range);
    }
    VantrelPicture s = src.record(), d = dst.record();
    runPictureOp("vantrel_rotate", [&](VantrelEngine* e) { return vantrel_rotate(e, &s, &d, t); });
    return dst;
}

// The C call alone, timed in C for n calls: the binding's overhead is the
// Python call's time less this.
double timeConvertInC(const Picture& src, py::array out, const py::object& formatSpec, int n) {
    // The setup is done before the clock starts, so the result, the mean seconds per call, covers
    // neither argument checks nor the making of records.
    const Format& f = formatOf(formatSpec);
    py::array dst = planeArray(out, planeShape(f, src.width, src.height, 0), 0, true, "out");
    VantrelPicture s = src.record(), d;
    vantrel_picture_init(&d, f.code, src.width, src.height);
    d.plane[0] = static_cast<uint8_t*>(dst.mutable_data());
    d.stride[0] = dst.strides(0);
    VantrelEngine* e = threadEngine();
    // Declared after the arrays, so it is destroyed before them and the GIL is held again when
    // their references are dropped.
    py::gil_scoped_release unlocked;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) vantrel_convert(e, &s, &d);
    auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(t1 - t0).count() / n;
}

// Counterpart of timeConvertInC for scaling: records and engine are prepared first, and the mean
// seconds per call over n runs is returned.
double timeScaleInC(const Picture& src, const Picture& dst, const py::object& method, int n) {
    uint32_t m = methodOf(method);
    VantrelPicture s = src.record(), d = dst.record();
    VantrelEngine* e = threadEngine();
    py::gil_scoped_release unlocked;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) vantrel_scale(e, &s, &d, m);
    auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(t1 - t0).count() / n;
}

// ---------------------------------------------------------------------------
// Audio streams.

uint32_t audioFormatOf(const py::dtype& dt, bool output) {
    // The byte order is checked first because swapped samples have the same kind and size as
    // native ones and would pass the tests below as noise.
    if (!dt.attr("isnative").cast<bool>())
        valueError("audio samples: dtype " + dt.attr("str").cast<std::string>() +
                   " is not in the machine's byte order");
    if (dt.kind() == 'i' && dt.itemsize() == 2) return AUDIO_FORMAT_S16;
    // int32 is accepted for input only; the stream writes int16 or float32.
    if (dt.kind() == 'i' && dt.itemsize() == 4 && !output) return AUDIO_FORMAT_S32;
    if (dt.kind() == 'f' && dt.itemsize() == 4) return AUDIO_FORMAT_F32;
    valueError(std::string("audio samples: dtype ") + dtypeName(dt) +
               (output ? ", expected int16 or float32" : ", expected int16, int32 or float32"));
}

// The inverse of audioFormatOf. The default branch stands for float32, the one remaining format
// audioFormatOf can give.
py::dtype dtypeOfAudio(uint32_t format) {
    switch (format) {
    case AUDIO_FORMAT_S16: return py::dtype::of<int16_t>();
    case AUDIO_FORMAT_S32: return py::dtype::of<int32_t>();
    default: return py::dtype::of<float>();
    }
}

uint32_t qualityOf(const py::object& value) {
    // A numeric quality goes unchecked into the configuration; vantrel_audio_stream_new decides
    // whether it is valid.
    if (py::isinstance<py::int_>(value)) return value.cast<uint32_t>();
    std::string s = value.cast<std::string>();
    if (s == "compatible") return VANTREL_QUALITY_COMPATIBLE;
    if (s == "interpolated") return VANTREL_QUALITY_INTERPOLATED;
    if (s == "high") return VANTREL_QUALITY_HIGH;
    valueError("unknown quality '" + s + "' (compatible, interpolated, high)");
}

// Any value other than the first two reads as high.
const char* qualityName(uint32_t q) {
    return q == VANTREL_QUALITY_COMPATIBLE ? "compatible" : q == VANTREL_QUALITY_INTERPOLATED ? "interpolated" : "high";
}

// Owns one library stream and the configuration it was opened with. process checks the samples,
// settles the input type and hands over to run; flush uses run as well, for the tail. The stream
// keeps state between calls, so samples must arrive in order.
class Resampler {
public:
    Resampler(uint32_t inRate, uint32_t outRate, uint32_t channels, const py::object& quality, const py::object& dtype,
              const py::object& outDtype) {
        // Fills in the library's defaults first, int16 both ways among them, so the lines below
        // set only what the caller chose.
        vantrel_audio_config_init(&config_, inRate, outRate, channels);
        config_.quality = qualityOf(quality);
        inputFixed_ = !dtype.is_none();
        outputFixed_ = !outDtype.is_none();
        if (inputFixed_) config_.inputFormat = audioFormatOf(py::dtype::from_args(dtype), false);
        // Without an explicit output type the result follows the input: float32 gives float32,
        // while int16 and int32 give int16.
        if (outputFixed_)
            config_.outputFormat = audioFormatOf(py::dtype::from_args(outDtype), true);
        else
            config_.outputFormat = config_.inputFormat == AUDIO_FORMAT_F32 ? AUDIO_FORMAT_F32 : AUDIO_FORMAT_S16;
        // The stream is opened at once even when the input type is still open, so bad rates or
        // channel counts are reported by the constructor and not by the first process call.
        open();
    }
    ~Resampler() { vantrel_audio_stream_free(stream_); }
    // A copy would hold the same stream pointer and free it a second time.
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    py::array process(const py::object& samples) {
        // Lists are converted by numpy's own rules, so a list of Python floats becomes float64 and
        // is refused by audioFormatOf; such input needs an explicit dtype.
        py::array a = py::array::ensure(samples);
        if (!a) {
            PyErr_Clear();
            throw py::type_error("samples must be an array");
        }
        uint32_t format = audioFormatOf(a.dtype(), false);
        // A 1-D array is accepted for one channel only, and (n, 1) is valid for mono as well. run
        // returns its result in the same number of dimensions as the input.
        if (a.ndim() == 1) {
            if (config_.channels != 1)
                valueError("a 1-D array is mono; this stream has " + std::to_string(config_.channels) +
                           " channels: give (n, channels)");
        } else if (a.ndim() != 2 || size_t(a.shape(1)) != config_.channels) {
            valueError("samples must be 1-D (mono) or (n, " + std::to_string(config_.channels) + ")");
        }
        // With no dtype given, the first call may still change the assumed int16 input. The stream
        // is then opened again with the new type, which loses nothing because it hasn't taken any
        // samples.
        if (format != config_.inputFormat) {
            if (inputFixed_ || fed_)
                valueError("samples: dtype " + dtypeName(a.dtype()) + ", this stream takes " +
                           dtypeName(dtypeOfAudio(config_.inputFormat)));
            config_.inputFormat = format;
            if (!outputFixed_) config_.outputFormat = format == AUDIO_FORMAT_F32 ? AUDIO_FORMAT_F32 : AUDIO_FORMAT_S16;
            open();
        }
        // From here on the input type is settled for the life of the object: neither flush nor
        // reset clears this flag. A call with zero frames settles it too.
        inputFixed_ = true;
        // The stream reads interleaved frames without gaps. A transposed or stepped array is
        // therefore copied, and numpy's copy method gives C order by default.
        if (!(a.flags() & py::array::c_style)) a = a.attr("copy")();
        size_t frames = size_t(a.shape(0));
        // The count is limited before it is narrowed to uint32_t.
        if (frames > 0x7fffffffu) valueError("too many samples in one call");
        return run(a.data(), uint32_t(frames), a.ndim() == 1, false);
    }

    // Takes no input, so the shape follows the last process call: 1-D if that was 1-D, or if there
    // was none, and the stream is mono; otherwise (n, channels).
    py::array flush() { return run(nullptr, 0, config_.channels == 1 && lastMono_, true); }

    void reset() {
        // This waits for the mutex while holding the GIL. It can't deadlock with run, which gives
        // the mutex up before it asks for the GIL back; that order has to be kept.
        std::lock_guard<std::mutex> lock(mutex_);
        int32_t r = vantrel_audio_stream_reset(stream_);
        if (r != RESULT_OK) raiseResult("vantrel_audio_stream_reset", r);
    }

    uint32_t latency() const {
        uint32_t frames = 0;
        int32_t r = vantrel_audio_stream_latency(stream_, &frames);
        if (r != RESULT_OK) raiseResult("vantrel_audio_stream_latency", r);
        return frames;
    }

    std::string repr() const {
        return "<vantrel.Resampler " + std::to_string(config_.inputRate) + " -> " + std::to_string(config_.outputRate) +
               " Hz, " + std::to_string(config_.channels) + " channel(s), " + qualityName(config_.quality) + ", " +
               dtypeName(dtypeOfAudio(config_.inputFormat)) + " -> " + dtypeName(dtypeOfAudio(config_.outputFormat)) +
               ">";
    }

    const VantrelAudioConfig& config() const { return config_; }

private:
    // The new stream is created before the old one is freed, so a failure throws with stream_
    // still pointing at a valid stream. On the first call stream_ is null and the free does
    // nothing.
    void open() {
        VantrelAudioStream* s = nullptr;
        int32_t r = vantrel_audio_stream_new(&config_, &s);
        if (r != RESULT_OK) raiseResult("vantrel_audio_stream_new", r);
        vantrel_audio_stream_free(stream_);
        stream_ = s;
    }

    // Common path of process and flush: ask for the bound, allocate that many frames, convert
    // without the GIL, then cut the array to what was written. For a flush the input is null and
    // frames is 0.
    py::array run(const void* input, uint32_t frames, bool mono, bool flushing) {
        uint32_t bound = 0;
        // The bound covers a flush as well as a process call with this many frames, so the buffer
        // can't be too small for either.
        int32_t r = vantrel_audio_stream_max_output(stream_, frames, &bound);
        if (r != RESULT_OK) raiseResult("vantrel_audio_stream_max_output", r);
        uint32_t ch = config_.channels;
        py::dtype dt = dtypeOfAudio(config_.outputFormat);
        std::vector<py::ssize_t> shape0{py::ssize_t(bound)};
        if (!mono) shape0.push_back(py::ssize_t(ch));
        py::array out(dt, shape0);
        void* dst = out.mutable_data();
        uint32_t got = 0;
        {
            // The GIL is released before the mutex is taken, so a thread waiting for the stream
            // doesn't block the interpreter. On leaving, the lock goes first and the GIL comes
            // back after it; the reverse order could deadlock with reset.
            py::gil_scoped_release unlocked;
            std::lock_guard<std::mutex> lock(mutex_);
            r = flushing ? vantrel_audio_stream_flush(stream_, dst, bound, &got)
                         : vantrel_audio_stream_process(stream_, input, frames, dst, bound, &got);
        }
        if (r != RESULT_OK) raiseResult(flushing ? "vantrel_audio_stream_flush" : "vantrel_audio_stream_process", r);
        if (!flushing) {
            fed_ = true;
            lastMono_ = mono;
        } else {
            fed_ = false;
        }
        if (got == bound) return out;
        // Returns a view of the first got frames without copying. The full array is its owner, so
        // all of the bound's memory stays allocated while the view lives.
        std::vector<py::ssize_t> shape(out.shape(), out.shape() + out.ndim());
        std::vector<py::ssize_t> strides(out.strides(), out.strides() + out.ndim());
        shape[0] = got;
        return py::array(dt, shape, strides, dst, out);
    }

    VantrelAudioConfig config_{};
    VantrelAudioStream* stream_ = nullptr;
    // inputFixed_ and outputFixed_ say whether a type may still be derived from the samples.
    // lastMono_ starts true, so a flush before any input on a mono stream gives a 1-D array.
    bool inputFixed_ = false, outputFixed_ = false, fed_ = false, lastMono_ = true;
    // Needed because run works without the GIL: two Python threads could otherwise enter the same
    // stream at once.
    std::mutex mutex_;
};

// ---------------------------------------------------------------------------
// The seven exports, over a context object.

py::array bytesArray(const py::object& obj, const char* what, bool output) {
    // Used for frames and audio alike. The dtype isn't checked: the array is seen as raw bytes and
    // its meaning comes from the format code passed beside it.
    py::array a = toArray(obj);
    if (!a) {
        PyErr_Clear();
        throw py::type_error(std::string(what) + " must support the buffer protocol");
    }
    if (!(a.flags() & py::array::c_style)) valueError(std::string(what) + " must be C-contiguous");
    if (output && !a.writeable()) valueError(std::string(what) + " is read-only");
    // The frame records hold sizes in 32 bits; a larger array would have its byte count cut short
    // in the conversion.
    if (size_t(a.nbytes()) > 0xffffffffu) valueError(std::string(what) + " is larger than 4 GiB");
    return a;
}

// Owns one handle of the older interface and serialises the calls on it. Each method wraps its
// arrays in frame records, runs the library function through call, and turns a failure code into
// an exception.
class LegacyContext {
public:
    LegacyContext() {
        handle_ = Vantrel_New();
        if (!handle_) throw std::bad_alloc();
    }
    ~LegacyContext() { Vantrel_Delete(handle_); }
    // The handle has a single owner; copying would delete it twice.
    LegacyContext(const LegacyContext&) = delete;
    LegacyContext& operator=(const LegacyContext&) = delete;

    template <typename Call>
    int32_t call(Call c) {
        // The same order as in Resampler::run: GIL released first, then the mutex taken, and
        // undone in reverse. The callable must not touch Python objects.
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> lock(mutex_);
        return c(handle_);
    }

    static VideoFrame frame(uint32_t format, const py::array& a, uint32_t w, uint32_t h) {
        // The size is that of the whole array, not computed from w and h, so a larger buffer is
        // passed with its full length. The record only borrows the memory; the array must outlive
        // the call.
        return VideoFrame{format, const_cast<void*>(a.data()), uint32_t(a.nbytes()), w, h};
    }

    // Returns the destination's size field after the call.
    uint32_t clip(const py::object& src, uint32_t w, uint32_t h, uint32_t left, uint32_t top, const py::object& dst,
                  uint32_t dw, uint32_t dh, uint32_t format) {
        // These two locals keep both buffers alive while the GIL is released. They are checked
        // before any frame is built, so a read-only destination never reaches the library.
        py::array s = bytesArray(src, "source", false), d = bytesArray(dst, "destination", true);
        VideoFrame in = frame(format, s, w, h), out = frame(format, d, dw, dh);
        int32_t r = call([&](VantrelHandle hd) { return Vantrel_YUVClip(hd, &in, left, top, &out); });
        if (r != RESULT_OK) raiseResult("Vantrel_YUVClip", r);
        return out.size;
    }

    uint32_t resample(const py::object& src, uint32_t w, uint32_t h, const py::object& dst, uint32_t dw, uint32_t dh,
                      uint32_t format) {
        py::array s = bytesArray(src, "source", false), d = bytesArray(dst, "destination", true);
        VideoFrame in = frame(format, s, w, h), out = frame(format, d, dw, dh);
        int32_t r = call([&](VantrelHandle hd) { return Vantrel_YUVResample(hd, &in, &out); });
        if (r != RESULT_OK) raiseResult("Vantrel_YUVResample", r);
        return out.size;
    }

    uint32_t toRgb(const py::object& src, uint32_t w, uint32_t h, const py::object& dst, uint32_t format) {
        py::array s = bytesArray(src, "source", false), d = bytesArray(dst, "destination", true);
        // The output is 32-bit RGB of the source's size; this function doesn't scale, so there are
        // no destination dimensions to pass.
        VideoFrame in = frame(format, s, w, h), out = frame(VIDEO_FORMAT_RGB32, d, w, h);
        int32_t r = call([&](VantrelHandle hd) { return Vantrel_YUVToRGB(hd, &in, &out); });
        if (r != RESULT_OK) raiseResult("Vantrel_YUVToRGB", r);
        return out.size;
    }

    // (result code, bytes stored): RESULT_NEED_MORE_INPUT is an answer, not an error.
    std::pair<int32_t, uint32_t> pcm(const py::object& src, uint32_t inFormat, uint32_t inMode, uint32_t inRate,
                                     const py::object& dst, uint32_t outMode, uint32_t outRate) {
        py::array s = bytesArray(src, "input", false), d = bytesArray(dst, "output", true);
        AudioFrame in{inFormat, const_cast<void*>(s.data()), uint32_t(s.nbytes()), inMode, inRate};
        // The output is 16-bit samples whatever the input format, so only mode and rate are
        // parameters on this side.
        AudioFrame out{AUDIO_FORMAT_S16, d.mutable_data(), uint32_t(d.nbytes()), outMode, outRate};
        int32_t r = call([&](VantrelHandle hd) { return Vantrel_PCMResample(hd, &in, &out); });
        if (r != RESULT_OK && r != RESULT_NEED_MORE_INPUT) raiseResult("Vantrel_PCMResample", r);
        // The size field is reported only after success. When more input is needed the count is 0
        // and the code tells the caller to go on feeding.
        return {r, r == RESULT_OK ? out.size : 0u};
    }

private:
    VantrelHandle handle_ = nullptr;
    std::mutex mutex_;
};

}  // namespace

// Builds the Python module. Picture and Resampler are bound as classes, the operations as
// functions, and names with a leading underscore are meant for use inside the package.
PYBIND11_MODULE(_native, m) {
    m.doc() = "Native core of the vantrel package (use the vantrel package itself).";

    py::class_<Picture>(m, "Picture", R"doc(A picture in planes held by numpy arrays (or any buffer).

Picture(format, planes, matrix="auto", range="limited")

format is one of i420, yv12, nv12, nv21, i422, i444 (YUV) or rgba, bgra, argb,
abgr, rgb24, bgr24 (packed RGB).  planes is a sequence of 2-D uint8 arrays,
one a plane: Y (h, w), then the chroma planes of the format ((ceil(h/2),
ceil(w/2)) for 4:2:0; the interleaved plane of nv12 as (ceil(h/2), 2*ceil(w/2))
or (ceil(h/2), ceil(w/2), 2)); an RGB picture is one (h, w, bytes) array.
Rows may have any stride, negative ones too (a bottom-up view); rows that are
not contiguous bytes are copied once.  No other copy is made: the picture
is a view of the arrays and keeps them alive.

Slicing crops without a copy: picture[y0:y1, x0:x1] (4:2:0 windows start on
even rows and columns, 4:2:2 ones on even columns).)doc")
        .def(py::init(&pictureFromPlanes), py::arg("format"), py::arg("planes"), py::arg("matrix") = py::none(),
             py::arg("range") = py::none())
        .def_static(
            "empty",
            [](const py::object& format, uint32_t width, uint32_t height, const py::object& matrix,
               const py::object& range) {
                // Names are resolved to codes here because emptyPicture takes codes, as its other
                // callers pass on those of an existing picture.
                return emptyPicture(formatOf(format), width, height, matrixOf(matrix), rangeOf(range));
            },
            py::arg("format"), py::arg("width"), py::arg("height"), py::arg("matrix") = py::none(),
            py::arg("range") = py::none(),
            "A new picture in one tight buffer (planes one after the other, rows without gaps), not initialised.")
        .def_static("from_buffer", &pictureFromBuffer, py::arg("buffer"), py::arg("format"), py::arg("width"),
                    py::arg("height"), py::arg("matrix") = py::none(), py::arg("range") = py::none(),
                    "A view of a tight buffer (planes one after the other, rows without gaps): a bytes-like object "
                    "or a C-contiguous uint8 array, such as OpenCV's (h * 3 // 2, w) I420 array.  No copy.")
        .def_property_readonly("format", [](const Picture& p) { return std::string(p.format->name); })
        .def_property_readonly("format_code", [](const Picture& p) { return p.format->code; })
        .def_property_readonly("width", [](const Picture& p) { return p.width; })
        .def_property_readonly("height", [](const Picture& p) { return p.height; })
        .def_property_readonly(
            "size", [](const Picture& p) { return py::make_tuple(p.width, p.height); }, "(width, height)")
        .def_property(
            "matrix", [](const Picture& p) { return std::string(matrixName(p.matrix)); },
            [](Picture& p, const py::object& v) { p.matrix = matrixOf(v); }, "YUV matrix: bt601, bt709, bt2020 or auto")
        .def_property(
            "range", [](const Picture& p) { return std::string(rangeName(p.range)); },
            [](Picture& p, const py::object& v) { p.range = rangeOf(v); }, "YUV range: limited or full")
        .def_property_readonly(
            "planes",
            [](const Picture& p) {
                // The tuple is new on each access but holds the same array objects as the picture,
                // so writing through them changes its pixels.
                py::tuple t(p.format->planes);
                for (int i = 0; i < p.format->planes; ++i) t[i] = p.planes[i];
                return t;
            },
            "The plane arrays (views, not copies).")
        .def_property_readonly(
            "buffer", [](const Picture& p) { return p.buffer; },
            "The tight 1-D buffer of a picture made by the library (or from_buffer), else None.")
        .def_property_readonly("writable", [](const Picture& p) { return p.writable; })
        .def_property_readonly(
            "nbytes", [](const Picture& p) { return tightBytes(*p.format, p.width, p.height); },
            "Bytes of the picture laid out tight.")
        .def("tobytes", &tightCopy, "The picture laid out tight (planes one after the other, rows without gaps).")
        .def(
            "copy",
            [](const Picture& p) {
                Picture c = emptyPicture(*p.format, p.width, p.height, p.matrix, p.range);
                py::bytes b = tightCopy(p);
                // Both sides are tightBytes long for the same format and size, and c.buffer is a
                // fresh writable array, so the lengths match and the source is left alone.
                std::memcpy(py::reinterpret_borrow<py::array>(c.buffer).mutable_data(),
                            PYBIND11_BYTES_AS_STRING(b.ptr()), size_t(PYBIND11_BYTES_SIZE(b.ptr())));
                return c;
            },
            "A tight copy.")
        .def("crop", &crop, py::arg("x"), py::arg("y"), py::arg("width"), py::arg("height"),
             "A view of the window (x, y, width, height): no copy.")
        .def("__getitem__",
             [](const Picture& p, const py::object& key) {
                 if (!py::isinstance<py::tuple>(key) || py::len(key) != 2)
                     throw py::type_error("pictures are cropped with two slices: picture[y0:y1, x0:x1]");
                 py::tuple t = key;
                 // The key is in numpy order, rows first, while crop takes x before y; the pairs
                 // are swapped in the call. For picture[10:50, 20:100] that is crop(20, 10, 80,
                 // 40).
                 auto [y, h] = sliceOf(t[0], p.height, "rows");
                 auto [x, w] = sliceOf(t[1], p.width, "columns");
                 return crop(p, x, y, w, h);
             })
        .def("__repr__", &reprOf);

    m.def("scale", &scale, py::arg("src"), py::arg("width") = py::none(), py::arg("height") = py::none(),
          py::arg("method") = "exact", py::kw_only(), py::arg("out") = py::none(),
          R"doc(Scales a YUV picture to width x height (any sizes from 1x1), every plane.

method: "exact" (tent filter, the default), "fast" (the same-aspect two-sample
reduction where it applies, else exact) or "auto" (what Vantrel_YUVResample
chooses, with its bytes for tight I420 and YV12).  out: a picture of the same
format and the new size to write into (then width and height may be omitted).)doc");
    m.def("convert", &convert, py::arg("src"), py::arg("format") = "rgba", py::kw_only(),
          py::arg("matrix") = py::none(), py::arg("range") = py::none(), py::arg("out") = py::none(),
          R"doc(Converts a YUV picture to packed RGB: a top-down (h, w, 4) or (h, w, 3) uint8 array.

format: rgba, bgra, argb, abgr (alpha 255), rgb24, bgr24.  matrix and range
override the picture's own for this call.  out: a writable (h, w, n) array
whose rows are contiguous, of any row stride (out[::-1] gives bottom-up rows).)doc");
    m.def("repack", &repack, py::arg("src"), py::arg("format"), py::kw_only(), py::arg("out") = py::none(),
          "Converts between YUV layouts of the same size: any of them to i420, yv12, nv12 or nv21.");
    m.def("rotate", &rotate, py::arg("src"), py::arg("degrees"), py::kw_only(), py::arg("mirror") = false,
          py::arg("out") = py::none(),
          "Turns a picture clockwise by 0, 90, 180 or 270 degrees, mirrored left to right first when mirror is "
          "true (or degrees is 'mirror+90' and the like). "
          "A quarter turn of i422 gives i420.");
    m.def("_time_convert_in_c", &timeConvertInC);
    m.def("_time_scale_in_c", &timeScaleInC);
    m.def("ext_version", &vantrel_ext_version, "VANTREL_EXT_VERSION of the library loaded.");
    // Copies the library's text into a Python string; the library promises a non-null name even
    // for an unknown code.
    m.def("result_name", [](int32_t r) { return std::string(vantrel_result_name(r)); });
    // Gives the library's own figure for the tight size, so it can be compared with the nbytes
    // property, which is computed from kFormats.
    m.def("_picture_size_in_library", [](const py::object& f, uint32_t w, uint32_t h) {
        size_t bytes = 0;
        int32_t r = vantrel_picture_size(formatOf(f).code, w, h, &bytes);
        if (r != RESULT_OK) raiseResult("vantrel_picture_size", r);
        return bytes;
    });

    py::class_<Resampler>(m, "Resampler", R"doc(A streaming sample-rate converter.

Resampler(in_rate, out_rate, channels=1, quality="high", dtype=None, out_dtype=None)

process(samples) takes any number of frames, int16, int32 or float32: a 1-D
array for mono, (n, channels) otherwise, and returns every output frame ready
so far; flush() returns the tail (a stream of n frames gives round(n * out_rate
/ in_rate) in all) and starts a new stream.  dtype fixes the input type (else
the first call's is taken); out_dtype is int16 or float32 (default: float32
for float32 input, else int16).  quality: "compatible" (the seven exports'
converter), "interpolated" or "high".)doc")
        .def(py::init<uint32_t, uint32_t, uint32_t, py::object, py::object, py::object>(), py::arg("in_rate"),
             py::arg("out_rate"), py::arg("channels") = 1, py::arg("quality") = "high", py::arg("dtype") = py::none(),
             py::arg("out_dtype") = py::none())
        .def("process", &Resampler::process, py::arg("samples"))
        .def("flush", &Resampler::flush)
        .def("reset", &Resampler::reset, "Forgets everything taken (for seeks).")
        .def_property_readonly("latency", &Resampler::latency, "The converter's delay, in output frames.")
        .def_property_readonly("in_rate", [](const Resampler& r) { return r.config().inputRate; })
        .def_property_readonly("out_rate", [](const Resampler& r) { return r.config().outputRate; })
        .def_property_readonly("channels", [](const Resampler& r) { return r.config().channels; })
        .def_property_readonly("quality",
                               [](const Resampler& r) { return std::string(qualityName(r.config().quality)); })
        .def_property_readonly("dtype", [](const Resampler& r) { return dtypeOfAudio(r.config().inputFormat); })
        .def_property_readonly("out_dtype", [](const Resampler& r) { return dtypeOfAudio(r.config().outputFormat); })
        .def("__repr__", &Resampler::repr);

    py::class_<LegacyContext>(m, "_LegacyContext")
        .def(py::init<>())
        .def("clip", &LegacyContext::clip)
        .def("resample", &LegacyContext::resample)
        .def("to_rgb", &LegacyContext::toRgb)
        .def("pcm", &LegacyContext::pcm);
    m.def("legacy_version", &Vantrel_GetVersion);
}
