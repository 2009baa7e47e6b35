/*
 * Holds a fixed table of the locales the programs know, their names, date and time patterns,
 * separators and eras, and answers lookups by locale identifier. Table builds the list once, on
 * its first call, and keeps it for the rest of the program, so every reference handed out stays
 * valid. GetLocaleData, HasLocaleData and ListLocaleIds each walk that one list in its order.
 * Because en-US comes first, it is both the fallback for unknown identifiers and the first
 * identifier listed. EraOfYear then picks the era for a year within the chosen locale.
 */
#include "platform/core/locale_table.h"

namespace platform {

namespace {

// A function-local static, so the table is built on first use, with no dependence on the order in
// which other files' statics start up.
const std::vector<LocaleData>& Table() {
    static const std::vector<LocaleData> table = {
        {kLocaleEnUs, "en-US",
         {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"},
         {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
         {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
         {"January", "February", "March", "April", "May", "June", "July", "August",
          "September", "October", "November", "December"},
         "m/d/yyyy", "dddd, mmmm d, yyyy", "h:mm AMPM", "h:mm:ss AMPM", "/", ":", "AM", "PM",
         {{1, "AD", "A.D."}}},
        {kLocaleEnGb, "en-GB",
         {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"},
         {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
         {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
         {"January", "February", "March", "April", "May", "June", "July", "August",
          "September", "October", "November", "December"},
         "dd/mm/yyyy", "dd mmmm yyyy", "hh:mm", "hh:mm:ss", "/", ":", "AM", "PM",
         {{1, "AD", "A.D."}}},
        {kLocaleZhCn, "zh-CN",
         {"周日", "周一", "周二", "周三", "周四", "周五", "周六"},
         {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"},
         {"1月", "2月", "3月", "4月", "5月", "6月", "7月", "8月", "9月", "10月", "11月", "12月"},
         {"一月", "二月", "三月", "四月", "五月", "六月", "七月", "八月", "九月", "十月",
          "十一月", "十二月"},
         "yyyy/m/d", "yyyy'年'm'月'd'日'", "h:mm", "h:mm:ss", "/", ":", "上午", "下午",
         {{1, "公元", "公元"}}},
        {kLocaleZhTw, "zh-TW",
         {"週日", "週一", "週二", "週三", "週四", "週五", "週六"},
         {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"},
         {"一月", "二月", "三月", "四月", "五月", "六月", "七月", "八月", "九月", "十月",
          "十一月", "十二月"},
         {"一月", "二月", "三月", "四月", "五月", "六月", "七月", "八月", "九月", "十月",
          "十一月", "十二月"},
         "yyyy/m/d", "yyyy'年'm'月'd'日'", "AMPM hh:mm", "AMPM hh:mm:ss", "/", ":", "上午",
         "下午", {{1, "西元", "西元"}}},
        {kLocaleDeDe, "de-DE",
         {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"},
         {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"},
         {"Jan", "Feb", "Mrz", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"},
         {"Januar", "Februar", "März", "April", "Mai", "Juni", "Juli", "August", "September",
          "Oktober", "November", "Dezember"},
         "dd/mm/yyyy", "dddd, d. mmmm yyyy", "hh:mm", "hh:mm:ss", ".", ":", "", "",
         {{1, "n. Chr.", "n. Chr."}}},
        {kLocaleFrFr, "fr-FR",
         {"dim.", "lun.", "mar.", "mer.", "jeu.", "ven.", "sam."},
         {"dimanche", "lundi", "mardi", "mercredi", "jeudi", "vendredi", "samedi"},
         {"janv.", "févr.", "mars", "avr.", "mai", "juin", "juil.", "août", "sept.", "oct.",
          "nov.", "déc."},
         {"janvier", "février", "mars", "avril", "mai", "juin", "juillet", "août", "septembre",
          "octobre", "novembre", "décembre"},
         "dd/mm/yyyy", "dddd d mmmm yyyy", "hh:mm", "hh:mm:ss", "/", ":", "", "",
         {{1, "ap. J.-C.", "après Jésus-Christ"}}},
        {kLocaleItIt, "it-IT",
         {"dom", "lun", "mar", "mer", "gio", "ven", "sab"},
         {"domenica", "lunedì", "martedì", "mercoledì", "giovedì", "venerdì", "sabato"},
         {"gen", "feb", "mar", "apr", "mag", "giu", "lug", "ago", "set", "ott", "nov", "dic"},
         {"gennaio", "febbraio", "marzo", "aprile", "maggio", "giugno", "luglio", "agosto",
          "settembre", "ottobre", "novembre", "dicembre"},
         "dd/mm/yyyy", "dddd d mmmm yyyy", "hh:mm", "hh:mm:ss", "/", ":", "", "",
         {{1, "d.C.", "dopo Cristo"}}},
        {kLocaleEsEs, "es-ES",
         {"dom", "lun", "mar", "mié", "jue", "vie", "sáb"},
         {"domingo", "lunes", "martes", "miércoles", "jueves", "viernes", "sábado"},
         {"ene", "feb", "mar", "abr", "may", "jun", "jul", "ago", "sep", "oct", "nov", "dic"},
         {"enero", "febrero", "marzo", "abril", "mayo", "junio", "julio", "agosto",
          "septiembre", "octubre", "noviembre", "diciembre"},
         "dd/mm/yyyy", "dddd, d' de 'mmmm' de 'yyyy", "h:mm", "h:mm:ss", "/", ":", "", "",
         {{1, "d. C.", "después de Cristo"}}},
        {kLocaleRuRu, "ru-RU",
         {"Вс", "Пн", "Вт", "Ср", "Чт", "Пт", "Сб"},
         {"воскресенье", "понедельник", "вторник", "среда", "четверг", "пятница", "суббота"},
         {"янв", "фев", "мар", "апр", "май", "июн", "июл", "авг", "сен", "окт", "ноя", "дек"},
         {"Январь", "Февраль", "Март", "Апрель", "Май", "Июнь", "Июль", "Август", "Сентябрь",
          "Октябрь", "Ноябрь", "Декабрь"},
         "dd/mm/yyyy", "d mmmm yyyy 'г.'", "h:mm", "h:mm:ss", ".", ":", "", "",
         {{1, "н.э.", "н.э."}}},
        {kLocaleJaJp, "ja-JP",
         {"日", "月", "火", "水", "木", "金", "土"},
         {"日曜日", "月曜日", "火曜日", "水曜日", "木曜日", "金曜日", "土曜日"},
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"},
         {"1月", "2月", "3月", "4月", "5月", "6月", "7月", "8月", "9月", "10月", "11月", "12月"},
         "yyyy/mm/dd", "yyyy'年'm'月'd'日'", "h:mm", "h:mm:ss", "/", ":", "午前", "午後",
         {{1, "西暦", "西暦"}}},
    };
    return table;
}

}  // namespace

// Relies on eras being oldest first and never empty: front() is read before any check.
const LocaleEra& LocaleData::EraOfYear(int year) const {
    // A year before the first era's start still gets the first era, so years 0 and below fall in
    // the year-1 era of every locale here.
    const LocaleEra* found = &eras.front();
    // Every era is visited and the last one already started wins: with eras starting at 1 and
    // 1989, year 2000 keeps the second and year 1988 stops at the first.
    for (const LocaleEra& era : eras)
        if (year >= era.startYear) found = &era;
    return *found;
}

// A linear search, so the first entry with a matching identifier wins where two share one.
const LocaleData& GetLocaleData(uint32_t lcid) {
    for (const LocaleData& locale : Table())
        if (locale.lcid == lcid) return locale;
    // Never fails: an unknown identifier gets the first entry, which is en-US, so callers that
    // must tell a real match from this fallback ask HasLocaleData first.
    return Table().front();
}

// The same scan as GetLocaleData, but it reports whether a match was found instead of falling
// back.
bool HasLocaleData(uint32_t lcid) {
    for (const LocaleData& locale : Table())
        if (locale.lcid == lcid) return true;
    return false;
}

// Identifiers come out in table order, so en-US is first and each entry gives one identifier.
std::vector<uint32_t> ListLocaleIds() {
    std::vector<uint32_t> ids;
    for (const LocaleData& locale : Table()) ids.push_back(locale.lcid);
    return ids;
}

}  // namespace platform
