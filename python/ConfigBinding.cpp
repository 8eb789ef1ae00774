// qrxm.Config: a .953 configuration as nested mappings, section -> key -> value.

#include "python/Bindings.h"
#include "python/FileErrno.h"

#include <pybind11/chrono.h>
#include <pybind11/stl.h>

#include <QFileInfo>

#include <cerrno>

#include <cmath>
#include <optional>
#include <sstream>

#include "config/Config.h"
#include "config/ConfigFile.h"
#include "config/FieldNames.h"
#include "config/IniFile.h"
#include "base/FileNames.h"
#include "python/Errors.h"

namespace py = pybind11;

namespace qrxm_py {

namespace {

// Section indices 0 to RegisterGroupCount-1 index kRegisterGroups, and Special takes the next
// index, so every loop over 0..kSectionCount-1 lists the groups first and Special last.
constexpr int kSpecialSection = RegisterGroupCount;
constexpr int kSectionCount = RegisterGroupCount + 1;

enum class SpecialKey { Rsense, Fullsteps, Velocity, Acceleration };
// This order is the order of the Special section's keys in keys(), values(), items(), dicts and
// repr.
const SpecialKey kSpecialKeys[] = {SpecialKey::Rsense, SpecialKey::Fullsteps, SpecialKey::Velocity,
                                   SpecialKey::Acceleration};

const char* SpecialName(SpecialKey k)
{
    using namespace SpecialKeys;
    switch (k) {
    case SpecialKey::Rsense: return Rsense;
    case SpecialKey::Fullsteps: return Fullsteps;
    case SpecialKey::Velocity: return Velocity;
    case SpecialKey::Acceleration: return Acceleration;
    }
    return "";
}

// Compares the registers and each of the four Special values, which is what Config.__eq__ means by
// equal.
bool SameConfig(const TConfig& a, const TConfig& b)
{
    return a.registers == b.registers && a.special.rsense == b.special.rsense
           && a.special.fullsteps == b.special.fullsteps && a.special.velocity == b.special.velocity
           && a.special.acceleration == b.special.acceleration;
}

const char* SectionName(int section)
{
    // section must be 0 to kSectionCount-1; any index but Special's is used to index
    // kRegisterGroups.
    return section == kSpecialSection ? SpecialKeys::Section : GroupName(kRegisterGroups[std::size_t(section)]);
}

// Without regard to case, as the file's sections.
int SectionByName(const QString& name)
{
    if (name.compare(QLatin1String(SpecialKeys::Section), Qt::CaseInsensitive) == 0)
        return kSpecialSection;
    // The name is upper-cased before GroupFromName, so "chopconf" finds the same group as
    // "CHOPCONF"; -1 means no section of that name.
    if (const auto g = GroupFromName(name.toUpper()))
        return static_cast<int>(*g);
    return -1;
}

int SectionByName(const py::handle& name)
{
    const std::optional<std::string> utf8 = Utf8(name);
    // When Utf8 gives no text, for example for a key that is not a str, the name counts as
    // unknown, so __contains__ answers False and lookups raise KeyError rather than TypeError.
    return utf8 ? SectionByName(QString::fromStdString(*utf8)) : -1;
}

bool SameName(const std::string& a, const char* b)
{
    return QString::fromStdString(a).compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

[[noreturn]] void RaiseFileError(int error, const std::string& message, const QString& path)
{
    // OSError(errno, text, filename) picks the subclass (FileNotFoundError, ...).
    py::object instance = py::reinterpret_borrow<py::object>(PyExc_OSError)(error, message, PathToPython(path));
    // The error is set with the instance's own type, so the subclass that OSError chose is the one
    // raised; error_already_set then hands the set error back to Python.
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(instance.ptr())), instance.ptr());
    throw py::error_already_set();
}

// Why a configuration file could not be read, as an errno.
int LoadErrno(const QString& path)
{
    // Called only after loading has failed; the file-size limit is passed so that a file too large
    // to load is also reported with an errno.
    return ::LoadErrno(EncodeFileName(path).constData(), TIniFile::kMaxFileSize);
}

// Why a configuration file could not be written, as an errno.
int SaveErrno(const QString& path)
{
    // Both the file and its absolute directory are passed as encoded file names.
    return ::SaveErrno(EncodeFileName(path).constData(), EncodeFileName(QFileInfo(path).absolutePath()).constData());
}

// The group's fields the file stores, in file order: all but TST.
std::vector<FieldId> FileFields(RegisterGroup group)
{
    // Filters FileOrder() by group, so the keys keep the file's order within each section.
    std::vector<FieldId> out;
    for (FieldId id : FileOrder()) {
        if (Field(id).group == group)
            out.push_back(id);
    }
    return out;
}

// Register fields and Special values of one section, as Python sees them.
struct Key {
    // Set for a register key; when it is empty, special says which Special value the key is, and
    // special is ignored when field is set.
    std::optional<FieldId> field;
    SpecialKey special = SpecialKey::Rsense;
};

std::vector<Key> SectionKeys(int section)
{
    std::vector<Key> out;
    // The Special section has exactly the four keys of kSpecialKeys; a register section has its
    // group's file fields.
    if (section == kSpecialSection) {
        for (SpecialKey k : kSpecialKeys)
            out.push_back({std::nullopt, k});
    } else {
        for (FieldId id : FileFields(kRegisterGroups[std::size_t(section)]))
            out.push_back({id, {}});
    }
    return out;
}

const char* KeyName(const Key& k)
{
    return k.field ? Field(*k.field).iniKey : SpecialName(k.special);
}

[[noreturn]] void ThrowKeyError(const std::string& text)
{
    throw py::key_error(text);
}

std::string Repr(const py::handle& h)
{
    return py::repr(h).cast<std::string>();
}

// A view of one section that holds a shared pointer to the Config's TConfig, so reads and writes
// go to the same object the Config and its other views use, and the view keeps that object alive.
// The key list is rebuilt from the tables on each call.
class TSection
{
public:
    TSection(std::shared_ptr<TConfig> config, int section)
        : config_(std::move(config)), section_(section)
    {
    }

    std::string Name() const { return SectionName(section_); }

    std::vector<std::string> Keys() const
    {
        std::vector<std::string> out;
        for (const Key& k : SectionKeys(section_))
            out.emplace_back(KeyName(k));
        return out;
    }

    py::object Get(const py::handle& key) const { return Value(Find(key)); }

    void Set(const py::handle& key, const py::handle& value) { Store(Find(key), value); }

    void Update(const py::dict& values)
    {
        // Every item is applied to a scratch copy first; if any Set throws, *config_ is never
        // touched. Only when all items succeed is the whole copy assigned back into the shared
        // object, and that is how update keeps its promise that nothing is set when one value is
        // refused.
        auto trial = std::make_shared<TConfig>(*config_);
        TSection scratch(trial, section_);
        for (auto item : values)
            scratch.Set(item.first, item.second);
        *config_ = *trial;
    }

    bool Contains(const py::handle& key) const
    {
        // Unlike Get, a key that is not a str gives False instead of an error.
        const std::optional<std::string> name = Utf8(key);
        return name && Lookup(*name).has_value();
    }

    // A fresh dict on each call, in key order; values(), items(), __eq__ and __repr__ all build on
    // it, so they reflect the current values.
    py::dict Dict() const
    {
        py::dict d;
        for (const Key& k : SectionKeys(section_))
            d[KeyName(k)] = Value(k);
        return d;
    }

private:
    std::optional<Key> Lookup(const std::string& name) const
    {
        // A linear, case-insensitive scan of the section's keys; the first match wins.
        for (const Key& k : SectionKeys(section_)) {
            if (SameName(name, KeyName(k)))
                return k;
        }
        return std::nullopt;
    }

    Key Find(const py::handle& key) const
    {
        if (const std::optional<std::string> name = Utf8(key)) {
            if (auto k = Lookup(*name))
                return *k;
        }
        std::ostringstream text;
        // Builds a message such as "<section> has no key 'x'; its keys are A, B": the first key
        // follows a space and each later key follows ", ".
        text << SectionName(section_) << " has no key " << Repr(key) << "; its keys are";
        const char* sep = " ";
        for (const std::string& k : Keys()) {
            text << sep << k;
            sep = ", ";
        }
        // ThrowKeyError never returns, so there is no return value after it.
        ThrowKeyError(text.str());
    }

    py::object Value(const Key& k) const
    {
        const TConfig& c = *config_;
        // Register values come back as held, so a -1 from a file comes back as -1.
        if (k.field)
            return py::int_(c.registers[*k.field]);
        switch (k.special) {
        case SpecialKey::Rsense: return py::float_(c.special.rsense);
        // fullsteps is held as text, as Store sets it, and ToPython converts it.
        case SpecialKey::Fullsteps: return ToPython(c.special.fullsteps);
        case SpecialKey::Velocity: return py::int_(c.special.velocity);
        case SpecialKey::Acceleration: return py::int_(c.special.acceleration);
        }
        return py::none();
    }

    void Store(const Key& k, const py::handle& value)
    {
        TConfig& c = *config_;
        // Prefix for every error message, for example "Special Velocity".
        const std::string where = std::string(SectionName(section_)) + " " + KeyName(k);
        if (k.field) {
            // The int is compared as a Python int before the cast below, so a value too large for
            // C++ int gets the ValueError with the range rather than a failed cast.
            const py::int_ v = IntArgument(value, where);
            const auto [lo, hi] = FieldValueRange(*k.field);
            if (v < py::int_(lo) || v > py::int_(hi))
                throw py::value_error(where + " = " + Repr(v) + " is outside " + std::to_string(lo) + ".."
                                      + std::to_string(hi));
            c.registers[*k.field] = v.cast<int>();
            return;
        }
        switch (k.special) {
        case SpecialKey::Rsense: {
            // Accepts a float or any object with __index__; bool passes this check because it has
            // __index__.
            if (!PyFloat_Check(value.ptr()) && !PyIndex_Check(value.ptr()))
                throw py::type_error(where + " must be a number of ohms, not " + Repr(py::type::of(value)));
            const double v = PyFloat_AsDouble(value.ptr());
            // PyFloat_AsDouble signals failure as -1.0 with an error set, for example an int too
            // large for a double; the pending error is raised as it is.
            if (v == -1.0 && PyErr_Occurred())
                throw py::error_already_set();
            // Written as a negated range test so that NaN, which fails both comparisons, is
            // refused too.
            if (!(v >= kRsenseMin && v <= kRsenseMax))
                throw py::value_error(where + " must be from 0 to 1000 ohms, not " + Repr(value));
            c.special.rsense = v;
            return;
        }
        case SpecialKey::Fullsteps:
            // Text is stored as it is, after the one-line check; an int is stored as its decimal
            // text, so 200 becomes "200".
            if (PyUnicode_Check(value.ptr())) {
                const std::optional<std::string> text = Utf8(value);
                if (!text)
                    throw py::value_error(where + " cannot be encoded as UTF-8: " + Repr(value));
                // A file keeps a value on one line: a break would be lost, or end the line early.
                if (text->find_first_of("\r\n") != std::string::npos)
                    throw py::value_error(where + " must be one line, not " + Repr(value));
                c.special.fullsteps = QString::fromStdString(*text);
            } else if (!PyBool_Check(value.ptr()) && !PyFloat_Check(value.ptr()) && PyIndex_Check(value.ptr())) {
                c.special.fullsteps = QString::fromStdString(py::str(IntArgument(value, where)).cast<std::string>());
            } else {
                throw py::type_error(where + " must be a str or an int, not " + Repr(py::type::of(value)));
            }
            return;
        case SpecialKey::Velocity:
            // CheckedInt applies the Special value's bounds before the cast.
            c.special.velocity = static_cast<std::int32_t>(CheckedInt(where, value, kVelocityMin, kVelocityMax));
            return;
        case SpecialKey::Acceleration:
            c.special.acceleration =
                static_cast<std::int32_t>(CheckedInt(where, value, kAccelerationMin, kAccelerationMax));
            return;
        }
    }

    static long long CheckedInt(const std::string& where, const py::handle& value, long long lo, long long hi)
    {
        // Forwards to the bounded form of IntArgument, which takes the message prefix, the value
        // and the inclusive range.
        return IntArgument(value, where, lo, hi);
    }

    std::shared_ptr<TConfig> config_;
    int section_;
};

TSection SectionOf(const TPyConfig& c, const py::handle& name)
{
    const int s = SectionByName(name);
    // The KeyError lists the group names from GroupNameList and then Special, the same order as
    // keys().
    if (s < 0)
        ThrowKeyError("a configuration has no section " + Repr(name)
                      + "; its sections are " + GroupNameList(true).toStdString() + ", " + SpecialKeys::Section);
    // The new view shares c.config, so assigning into the returned section changes this Config.
    return TSection(c.config, s);
}

std::vector<std::string> SectionNames()
{
    std::vector<std::string> out;
    for (int s = 0; s < kSectionCount; ++s)
        out.emplace_back(SectionName(s));
    return out;
}

py::dict ConfigDict(const TPyConfig& c)
{
    py::dict d;
    // Each section becomes a plain dict of its current values, so later changes to the Config do
    // not show in the result.
    for (int s = 0; s < kSectionCount; ++s)
        d[SectionName(s)] = TSection(c.config, s).Dict();
    return d;
}

QDateTime WhenArgument(const py::object& when)
{
    // Only datetime.datetime instances pass, and its subclasses; a plain datetime.date is refused.
    if (!py::isinstance(when, py::module_::import("datetime").attr("datetime")))
        throw py::type_error("when must be a datetime.datetime, not " + Repr(py::type::of(when)));
    // Local wall-clock time, as the window takes it; an aware datetime is
    // converted to local time first.
    py::object local = when.attr("tzinfo").is_none() ? when : when.attr("astimezone")();
    const QDate date(local.attr("year").cast<int>(), local.attr("month").cast<int>(), local.attr("day").cast<int>());
    // Only whole seconds are passed on; microseconds are dropped.
    const QTime time(local.attr("hour").cast<int>(), local.attr("minute").cast<int>(),
                     local.attr("second").cast<int>());
    return QDateTime(date, time);
}

} // namespace

TPyConfig::TPyConfig()
    : config(std::make_shared<TConfig>())
{
}

// Takes the given TConfig as shared, without copying it; the sections and copies below rely on
// this.
TPyConfig::TPyConfig(std::shared_ptr<TConfig> c)
    : config(std::move(c))
{
}

QString PathArgument(const std::filesystem::path& path)
{
    // The path's native string is decoded with DecodeFileName, the inverse of the EncodeFileName
    // used in PathToPython.
    return DecodeFileName(QByteArray::fromStdString(path.native()));
}

py::str PathToPython(const QString& path)
{
    const QByteArray bytes = EncodeFileName(path);
    // PyUnicode_DecodeFSDefaultAndSize returns a new reference, so it is stolen rather than
    // borrowed; it decodes with Python's filesystem encoding, so os functions map the str back to
    // the same bytes.
    return py::reinterpret_steal<py::str>(PyUnicode_DecodeFSDefaultAndSize(bytes.constData(), bytes.size()));
}

void BindConfig(py::module_& m)
{
    py::class_<TSection>(m, "ConfigSection", R"(One section of a Config: its keys and values, changed in place.

Keys are the .953 file's keys and match without regard to case. Register
fields are ints: a list field its item index (-1 for no selection, which only
a file can give), a check box 0 or 1, a spin box its value. Values are
checked against the field's range when set.)")
        .def_property_readonly("name", &TSection::Name, "The section's name in the file, e.g. \"CHOPCONF\".")
        .def("__getitem__", &TSection::Get, py::arg("key"))
        .def("__setitem__", &TSection::Set, py::arg("key"), py::arg("value"),
             "Sets one value; KeyError for an unknown key, TypeError or ValueError for a value\n"
             "of the wrong kind or out of the field's range.")
        .def("__contains__", &TSection::Contains)
        .def("__iter__", [](const TSection& s) { return py::iter(py::cast(s.Keys())); })
        .def("__len__", [](const TSection& s) { return s.Keys().size(); })
        .def("keys", &TSection::Keys, "The keys in file order.")
        .def("values", [](const TSection& s) { return py::list(s.Dict().attr("values")()); },
             "The values in file order.")
        .def("items", [](const TSection& s) { return py::list(s.Dict().attr("items")()); },
             "(key, value) pairs in file order.")
        .def("get",
             [](const TSection& s, const py::handle& key, const py::object& dflt) {
                 // A key that Contains rejects, a non-str key included, gives the default instead
                 // of an error.
                 return s.Contains(key) ? s.Get(key) : dflt;
             },
             py::arg("key"), py::arg("default") = py::none(),
             "The value of a key, or `default` when there is no such key.")
        .def("update", &TSection::Update, py::arg("values"),
             "Sets several values from a dict; when one is refused, none is set.")
        .def("__eq__",
             [](const TSection& s, const py::object& other) -> py::object {
                 // Equality goes by the key/value dicts, so a plain dict is equal only when it
                 // uses the file's key spelling; NotImplemented for anything else lets Python try
                 // the other operand.
                 if (py::isinstance<TSection>(other))
                     return py::bool_(s.Dict().equal(other.cast<const TSection&>().Dict()));
                 if (py::isinstance<py::dict>(other))
                     return py::bool_(s.Dict().equal(other));
                 return py::reinterpret_borrow<py::object>(Py_NotImplemented);
             })
        .def("__repr__", [](const TSection& s) { return Repr(s.Dict()); });
    // Registration makes isinstance(section, Mapping) true without inheriting Mapping's mixin
    // methods, which is why keys, values, items, get and __contains__ are defined here.
    py::module_::import("collections.abc").attr("Mapping").attr("register")(m.attr("ConfigSection"));

    py::class_<TPyConfig>(m, "Config", R"(A configuration as a .953 file holds it.

Sections DRVCTRL, CHOPCONF, AMPTRIM, LWSCONF (the LWCSCONF page; either name
works), DRVCONF and Special; keys as in the file (Intpol, MStepRes, TOff,
LWThreshold, CS, ..., Rsense, Fullsteps, Velocity, Acceleration):

    cfg = qrxm.Config.load("bench.953")
    cfg["CHOPCONF"]["TOff"] = 3
    cfg.save("new.953")

Config() holds what a new window shows. The TST check box is not part of a
configuration. Section and key names match without regard to case, as in
the file. A Config is a Mapping (section name -> ConfigSection); it pickles,
and copy.copy() and copy.deepcopy() give independent copies.)")
        .def(py::init<>(), "The settings a new window shows.")
        .def_static("load",
                    [](const std::filesystem::path& path) {
                        const QString p = PathArgument(path);
                        try {
                            // TConfig::FromFile reports every failure as runtime_error; the errno
                            // is worked out from the path afterwards, and RaiseFileError does not
                            // return, so the lambda has a single return type.
                            return TPyConfig(std::make_shared<TConfig>(TConfig::FromFile(p)));
                        } catch (const std::runtime_error& e) {
                            RaiseFileError(LoadErrno(p), e.what(), p);
                        }
                    },
                    py::arg("path"), R"(Loads a .953 file as File > Load... does.

Values out of a field's range come in as the field shows them (clamped, or -1
for a list index beyond the list); missing keys take the file's defaults.
FileNotFoundError when there is no file, OSError when it cannot be read, is
larger than 4 MiB or holds no configuration at all; errno and filename say
which and why.)")
        .def("save",
             [](const TPyConfig& c, const std::filesystem::path& path) {
                 const QString p = PathArgument(path);
                 try {
                     // A failed save is reported the same way, with SaveErrno giving the errno.
                     c.config->Save(p);
                 } catch (const std::runtime_error& e) {
                     RaiseFileError(SaveErrno(p), e.what(), p);
                 }
             },
             py::arg("path"), R"(Saves to a .953 file as File > Save... does.

An existing file is updated in place: its other sections and keys stay. It is
replaced whole, so a failed write leaves it as it was. OSError on failure,
with errno and filename.)")
        .def("export_c",
             [](const TPyConfig& c, const py::object& when) {
                 // With no when, ExportC dates the text itself.
                 const QByteArray text = when.is_none() ? c.config->ExportC() : c.config->ExportC(WhenArgument(when));
                 // The decoded str is a new reference and is stolen; surrogateescape keeps any
                 // byte that is not UTF-8 as a lone surrogate, so writing the text back with the
                 // same error handler gives the same bytes.
                 return py::reinterpret_steal<py::str>(
                     PyUnicode_DecodeUTF8(text.constData(), text.size(), "surrogateescape"));
             },
             py::arg("when") = py::none(), R"(The C source that File > Export... writes, byte for byte.

The five 20-bit SPI datagrams as three-byte arrays, lines ending in CR LF,
dated now (or `when`, a datetime) in the user's locale. Write it with
open(path, "w", newline="") or as bytes; on Linux plain open(path, "w")
keeps the CR LF too.)")
        .def("__getitem__", &SectionOf, py::arg("section"),
             "One section (a ConfigSection, changed in place); KeyError for an unknown name.")
        .def("__contains__", [](const TPyConfig&, const py::handle& name) { return SectionByName(name) >= 0; })
        .def("__iter__", [](const TPyConfig&) { return py::iter(py::cast(SectionNames())); })
        .def("__len__", [](const TPyConfig&) { return kSectionCount; })
        .def("keys", [](const TPyConfig&) { return SectionNames(); }, "The section names in file order.")
        .def("values",
             [](const TPyConfig& c) {
                 // Each value is a new view that shares c.config, so changes made through these
                 // sections reach this Config.
                 py::list out;
                 for (int s = 0; s < kSectionCount; ++s)
                     out.append(py::cast(TSection(c.config, s)));
                 return out;
             },
             "The sections (ConfigSection, changed in place) in file order.")
        .def("items",
             [](const TPyConfig& c) {
                 py::list out;
                 for (int s = 0; s < kSectionCount; ++s)
                     out.append(py::make_tuple(SectionName(s), py::cast(TSection(c.config, s))));
                 return out;
             },
             "(name, section) pairs in file order.")
        .def("get",
             [](const TPyConfig& c, const py::handle& name, const py::object& dflt) -> py::object {
                 const int s = SectionByName(name);
                 // An unknown or non-str name gives the default.
                 return s >= 0 ? py::cast(TSection(c.config, s)) : dflt;
             },
             py::arg("section"), py::arg("default") = py::none(),
             "A section by name, or `default` when there is no such section.")
        .def("to_dict", &ConfigDict, "A plain dict of dicts, section -> key -> value.")
        .def("copy", [](const TPyConfig& c) { return TPyConfig(std::make_shared<TConfig>(*c.config)); },
             "An independent copy.")
        .def("__copy__", [](const TPyConfig& c) { return TPyConfig(std::make_shared<TConfig>(*c.config)); })
        .def("__deepcopy__",
             [](const TPyConfig& c, const py::handle&) { return TPyConfig(std::make_shared<TConfig>(*c.config)); },
             py::arg("memo"))
        .def(py::pickle(
            [](const TPyConfig& c) {
                // Every register value as held (a file's -1 too), then Special.
                py::list registers;
                // Registers are written in Fields() order, and the loader below reads them back in
                // that same order, so the two must change together.
                for (const FieldDef& f : Fields())
                    registers.append(c.config->registers[f.id]);
                const TConfig& k = *c.config;
                return py::make_tuple(registers, k.special.rsense, ToPython(k.special.fullsteps), k.special.velocity,
                                      k.special.acceleration);
            },
            [](const py::tuple& state) {
                // Checks only the tuple length and the register count; a value of the wrong type
                // fails in its cast.
                if (state.size() != 5)
                    throw py::value_error("not the state of a qrxm.Config");
                auto config = std::make_shared<TConfig>();
                const py::list registers = state[0].cast<py::list>();
                if (registers.size() != Fields().size())
                    throw py::value_error("not the state of a qrxm.Config");
                std::size_t i = 0;
                for (const FieldDef& f : Fields())
                    config->registers[f.id] = registers[i++].cast<int>();
                config->special.rsense = state[1].cast<double>();
                // fullsteps is read back as text, the form that getstate writes through ToPython.
                config->special.fullsteps = QString::fromStdString(state[2].cast<std::string>());
                config->special.velocity = state[3].cast<std::int32_t>();
                config->special.acceleration = state[4].cast<std::int32_t>();
                return TPyConfig(config);
            }))
        .def("__eq__",
             [](const TPyConfig& a, const py::object& b) -> py::object {
                 if (!py::isinstance<TPyConfig>(b))
                     return py::reinterpret_borrow<py::object>(Py_NotImplemented);
                 // Compares values through SameConfig, so two Configs that share no storage but
                 // hold the same values are equal.
                 return py::bool_(SameConfig(*a.config, *b.cast<const TPyConfig&>().config));
             })
        .def("__repr__", [](const TPyConfig& c) { return "qrxm.Config(" + Repr(ConfigDict(c)) + ")"; });
    // Both types compare by their mutable contents, so setting __hash__ to None makes them
    // unhashable and keeps them out of sets and dict keys.
    m.attr("Config").attr("__hash__") = py::none();
    py::module_::import("collections.abc").attr("Mapping").attr("register")(m.attr("Config"));
    m.attr("ConfigSection").attr("__hash__") = py::none();
}

} // namespace qrxm_py
