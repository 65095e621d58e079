pragma Singleton
import QtQuick
import Mnemara.Ui

// The icon font (Material Design Icons) and the code points the screens use.
QtObject {
    readonly property FontLoader loader: FontLoader { source: "qrc:/Mnemara/Ui/fonts/materialdesignicons.ttf" }
    readonly property string family: loader.name

    readonly property string alertCircle: "\uF5D6"
    readonly property string hourglass: "\uF51F"
    readonly property string waveform: "\uF430"
    readonly property string cardOutline: "\uF63A"
    readonly property string cloudOff: "\uF164"
    readonly property string deleteOutline: "\uF1C0"
    readonly property string dotsVertical: "\uF1D9"
    readonly property string exportFile: "\uF207"
    readonly property string filterRemove: "\uF234"
    readonly property string importFile: "\uF2FA"
    readonly property string magnify: "\uF349"
    readonly property string noteText: "\uF39E"
    readonly property string notePlus: "\uF39D"
    readonly property string paste: "\uF192"
    readonly property string pencil: "\uF3EB"
    readonly property string plus: "\uF415"
    readonly property string pointer: "\uF1B7"
    readonly property string swap: "\uF4E1"
    readonly property string syncAlert: "\uF4E7"
    readonly property string textbox: "\uF60E"
    readonly property string arrowLeft: "\uF04D"
    readonly property string check: "\uF12C"
    readonly property string chevronRight: "\uF142"
    readonly property string palette: "\uF3D8"
    readonly property string shield: "\uF498"
    readonly property string volumeHigh: "\uF57E"
    readonly property string volumeOff: "\uF581"
    readonly property string account: "\uF009"
    readonly property string alert: "\uF5D6"
    readonly property string book: "\uF0BE"
    readonly property string cards: "\uF638"
    readonly property string cardsOutline: "\uF639"
    readonly property string doneAll: "\uF12D"
    readonly property string close: "\uF156"
    readonly property string copy: "\uF18F"
    readonly property string email: "\uF1F0"
    readonly property string pin: "\uF61C"
    readonly property string logout: "\uF343"
    readonly property string play: "\uF40A"
    readonly property string school: "\uF474"
    readonly property string settings: "\uF493"
    readonly property string sync: "\uF4E6"
    readonly property string speak: "\uF57E"
}
