#pragma once
// The framework component on the FrameworkObject: one per run, reached through Menus::Menu.
// Members are grouped by concern; each group's functions live in the file that owns it.
#include <cstdint>
#include <functional>
#include <memory>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/net/HttpRequest.h"
#include "engine/platform/Ads.h"
#include "engine/core/Math.h"
#include "framework/CustomTouch.h"
#include "framework/OnlinePlayer.h"

class Game;
class Remotes;
namespace engine {
class Text;
class Button;
class Image;
class CanvasGroup;
class Canvas;
class RectTransform;
class AudioSource;
class AudioClip;
class Animator;
class Sprite;
class Texture;
class FieldIO;
class InputField;
class TouchScreenKeyboard;
}  // namespace engine

class Menus : public engine::Behaviour {
public:
    Menus();

    // ---- Start-up, screens and the mode switch (framework/MenusCore.cpp)
    static inline Menus* Menu = nullptr;
    static inline bool InstanceExists = false;
    // Its start-up has run to the end (the steps of every layer have registered their receivers).
    bool startedUp = false;
    static inline engine::Ref<engine::GameObject> NewUI;
    // The game controller on the same object (a layer above: reached as a behaviour).
    static inline engine::Ref<engine::Behaviour> GameScript;
    static inline engine::Ref<engine::Behaviour> Remote;  // the Remotes component on "Remote"
    static inline engine::Ref<engine::Canvas> MainCanvas;
    static inline engine::Ref<engine::RectTransform> MainCanvasRect;
    static inline std::vector<engine::Ref<engine::GameObject>> RootParents;
    static inline engine::Rect ScreenSafeArea;
    static inline int GameMode = 0;
    static inline int LastMode = 0;
    static inline bool IsPublishingProject = false;
    static inline bool PublishingCaptureBackButton = false;

    // The interface tree in walk order, with each object's full name and own active flag at
    // start-up.
    std::vector<engine::Ref<engine::GameObject>> MenusObjects;
    std::vector<std::string> OriginalMenuNames;
    std::vector<bool> OriginalState;
    engine::Ref<engine::GameObject> GUI;
    // Start-up steps that belong to layers above the framework, installed by those layers:
    // the unlock check with its "Remote" object, the tunables, and steps 14 to 19.
    static inline std::function<void(Menus&)> StartRemote;
    static inline std::function<void(Menus&)> StartTunes;
    static inline std::vector<std::function<void(Menus&)>> ExtraStartupSteps;
    // Start-up steps that run after the player's name is set up (the friend screen).
    static inline std::vector<std::function<void(Menus&)>> LateStartupSteps;
    // Per-frame work of the layers above (the ad pump), run by this component's Update.
    static inline std::vector<std::function<void(Menus&)>> FrameSteps;
    // Handlers of pressed names with these prefixes, installed by the layers that own them.
    static inline std::function<void(Menus&, const std::string&)> MoreWasPressedHook;
    static inline std::function<void(Menus&, const std::string&)> LeaderboardsWasPressedHook;
    static inline std::function<void(Menus&, const std::string&)> FriendsWasPressedHook;
    // The interface walk hands it the child "MoreButtons" of the menu "More".
    static inline std::function<void(Menus&, engine::Transform*)> ProcessMoreImagesHook;
    // Pays an amount of one currency type (0 diamonds, 1 gold); installed by the game. Unset,
    // nothing can be paid.
    static inline std::function<void(int type, int amount)> AddCurrencyHook;
    // Scene settings.
    bool ModeChangeFadeOut = true;
    float NewUIFadeDepth = 0;

    void Start() override;
    void Update() override;
    void InitializeTouch();
    void InitializeMenus();
    void TraverseMenuHierarchy(engine::Transform* root);
    void InitializePublishing();
    // Quoted language keys in a text replaced by their translations.
    static std::string QuotedKeyLocalization(const std::string& text);
    // Depth first below root, active or not, exact name, first match.
    static engine::GameObject* FindActiveOrInactive(engine::Transform* root, const std::string& name);
    static void Sho(const std::string& menuName);
    static void Hid(const std::string& menuName);
    static bool MenuParentExists(const std::string& name);
    void RestartMenus();
    void HideRootParents();
    // The mode switch: 0 the menus, 1 an arena; started as a routine by its callers.
    engine::Routine LoadGame(int mode);
    // The older interface generation's look-ups: only their logged errors remain.
    static engine::Text* GetText(const std::string& name);
    static engine::Texture* GetTexture(const std::string& name);
    static engine::Transform* GetTransform(const std::string& name);
    static void ShoRec(const std::string& name);
    static void HidRec(const std::string& name);

    // ---- Touch input, controller and interface events (framework/MenusInput.cpp)
    struct TouchObject {
        int TouchID = 0;
        bool IsOverObject = false;
    };
    enum class Controller { Down = 0, Began = 1, Ended = 2, Up = 3 };
    enum class Xbox { StickLeftX = 0, StickLeftY, StickRightX, StickRightY, TriggerRight, TriggerLeft, A, B };

    static inline std::vector<CustomTouch> Touches;
    static inline std::vector<CustomTouch> TouchesAll;
    static inline std::vector<TouchObject> ActiveButtonsLastFrame;
    static inline bool HasLastFrame = false;
    static inline std::string SelectedButton;
    static inline float SliderChangedValue = 0;
    static inline bool IsTutorial = false;
    static inline std::string TutorialAllow;
    static inline int TutorialState = 0;
    static inline bool IsController = false;
    bool TriggerRightReleased = true;
    bool TriggerLeftReleased = true;
    // Scene settings.
    std::string TapSoundPath;
    std::shared_ptr<engine::AudioClip> TapSound;
    float TapVolume = 0.8f;

    void CheckButtons();
    static bool Began(CustomTouch& touch);
    static bool Moved(CustomTouch& touch);
    static bool Stationary(CustomTouch& touch);
    static bool Ended(CustomTouch& touch);
    static bool RemoveTouch(CustomTouch& touch);
    void ButtonWasPressedBroadcast(const std::string& name);
    void InputFieldChangedBroadcast(const std::string& name);
    void SliderChangedBroadcast(const std::string& name, float value);
    void ButtonWasPressed(const std::string& name);
    static bool Begins(const std::string& name);
    static bool Begins(const std::string& name, const std::string& beginningString);
    // The list index at the end of SelectedButton; -1 when it does not end in a digit.
    static int Trim();
    static int Trim(const std::string& name);
    static void AddButtonListener(engine::Button* butt, std::function<void(int)> func, int i);
    static void AddOnPointerDownListener(engine::GameObject* obj, std::function<void(int)> func, int i);
    static void AddOnPointerEnterListener(engine::GameObject* obj, std::function<void(int)> func, int i);
    engine::Routine CheckController();
    Controller ControllerButton(Xbox choice);
    float ControllerAxis(Xbox choice) const;
    // Handlers of the older interface generation: nothing to do under the canvas interface.
    void PopupWasPressed() {}
    void KeyboardWasPressed() {}
    void LoginWasPressed() {}

    // ---- Popups, loading screen, fades and interface audio (framework/MenusFeedback.cpp)
    struct FadeAudioParams {
        engine::Ref<engine::AudioSource> Source;
        float Volume = 0;
        float Speed = 1;
        bool DestroyAfterFade = false;
    };
    using Callback = std::function<void()>;
    using AnswerCallback = std::function<void(bool)>;

    static inline engine::Ref<engine::GameObject> PopupMenu;
    static inline engine::Ref<engine::GameObject> LoadingMenu;
    static inline engine::Ref<engine::GameObject> FadeMenu;
    static inline bool Mute = false;
    static inline bool MuteMusic = false;
    static inline bool MuteSounds = false;
    engine::Ref<engine::Button> PopupExitButton;
    engine::Ref<engine::Button> PopupButton1;
    engine::Ref<engine::Button> PopupButton2;
    engine::Ref<engine::Text> PopupButton1Text;
    engine::Ref<engine::Text> PopupButton2Text;
    engine::Ref<engine::Image> PopupButtonIcon;
    engine::Ref<engine::Text> PopupUIText;
    engine::Ref<engine::Text> PopupUIHeadText;
    engine::Ref<engine::Animator> PopupAnimation;
    engine::Ref<engine::Animator> LoadingAnimation;
    engine::Ref<engine::Text> LoadingTextUI;
    engine::Ref<engine::Text> LoadingMatchTextUI;
    engine::Ref<engine::Button> LoadingButton;
    engine::Ref<engine::Image> LoadingImage;
    // The backdrop's alpha as the scene gives it, restored by the dark loading calls.
    float LoadingBackdropAlpha = 1;
    engine::Ref<engine::Image> FadeImage;
    engine::Ref<engine::CanvasGroup> FadeCanvasGroup;
    engine::Ref<engine::AudioSource> EffectsSource;
    float FadeSpeed = 0.4f;
    bool IsFadingOut = false;
    bool FirstFade = true;

    void InitializePopup();
    void InitializeLoading();
    void InitializeFade();
    void InitializeAudio();

    void Popup(const std::string& TheText);
    void Popup(const std::string& TheText, Callback cb);
    void Popup(const std::string& TheHead, const std::string& TheText);
    void Popup(const std::string& TheText, float Delay);
    void Popup(const std::string& TheText, Callback cb, float Delay);
    void Popup(const std::string& TheHead, const std::string& TheText, float Delay);
    void Popup(const std::string& TheHead, const std::string& TheText, Callback cb, float Delay);
    void Popup(const std::string& TheText, AnswerCallback cb);
    void Popup(const std::string& TheText, AnswerCallback cb, float Delay);
    void Popup(const std::string& TheHead, const std::string& TheText, AnswerCallback cb);
    void Popup(const std::string& TheHead, const std::string& TheText, AnswerCallback cb, float Delay);
    void Popup(const std::string& TheText, const std::string& Button0, const std::string& Button1, AnswerCallback cb);
    void Popup(const std::string& TheText, const std::string& Button0, const std::string& Button1, AnswerCallback cb,
               float Delay);
    void Popup(const std::string& TheHead, const std::string& TheText, const std::string& Button0,
               const std::string& Button1, AnswerCallback cb);
    void Popup(const std::string& TheHead, const std::string& TheText, const std::string& Button0,
               const std::string& Button1, AnswerCallback cb, float Delay);
    void Popup(const std::string& TheHead, const std::string& TheText, const std::string& Button0,
               const std::string& Button1, std::shared_ptr<engine::Sprite> Img, AnswerCallback cb);
    void Popup(const std::string& TheHead, const std::string& TheText, const std::string& Button0,
               const std::string& Button1, std::shared_ptr<engine::Sprite> Img, AnswerCallback cb, float Delay);
    engine::Routine PopupExitDelaySingle(float Delay);
    engine::Routine PopupExitDelayMulti(float Delay);
    void Popup1(const std::string& TheText);
    void Popup2(const std::string& TheText);
    void PopupShare(const std::string& TheText);
    void ShowPopup() {}
    static std::string BreakText(const std::string& text, int LineLength);
    static std::string VerticalText(const std::string& TheText);

    void Loading(const std::string& TheText);
    void LoadingDark(const std::string& TheText);
    void LoadingExit(const std::string& TheText);
    void LoadingMatchTextSet(const std::string& TheText);
    engine::Routine CycleWheel();

    engine::Routine Fade(float TargetAlpha);
    engine::Routine Fade(float TargetAlpha, float Speed);
    engine::Routine FadeLight(float TargetAlpha);
    engine::Routine FadeLight(float TargetAlpha, float Speed);
    engine::Routine FadeColor(float TargetAlpha, engine::Color Col);
    engine::Routine FadeColor(float TargetAlpha, engine::Color Col, float Speed);
    engine::Routine FadeInOut(float TargetAlpha);

    void ToggleMusic(bool ShouldMute);
    void ToggleMusic();
    void ToggleSounds(bool ShouldMute);
    void ToggleSounds();
    void MuteAudio(bool ShouldMute);
    void PlaySound(engine::AudioSource* TheSource);
    engine::Routine FadeAudio(engine::Ref<engine::AudioSource> TheSource, float TargetVolume, float TheSpeed,
                              bool DestroyAfterFadeout);
    void FadeAudio(engine::AudioSource* TheSource, float TargetVolume, float TheSpeed);
    void FadeAudio(const FadeAudioParams& Params);
    void FadeAudioAsync(engine::AudioSource* TheSource, float TargetVolume, float TheSpeed, bool DestroyAfterFadeout);
    // Parameters of "FadeAudio" messages not yet received (messages carry one simple value).
    static inline std::vector<FadeAudioParams> PendingFadeAudio;

    void Fields(engine::FieldIO& io) override;

    // ---- Text entry, player names and profanity (framework/MenusTextEntry.cpp)
    // A filter turns typed text into the text kept; a check accepts or refuses a text; a submit
    // callback takes the final text.
    using TextFilter = std::function<std::string(const std::string&)>;
    using TextCheck = std::function<bool(const std::string&)>;
    using SubmitCallback = std::function<void(const std::string&)>;

    // Save key "PlayerName": empty or missing means no name yet.
    static inline std::string PlayerName;
    // The dialog "Login" directly under the root and its parts; empty when the scene has none.
    static inline engine::Ref<engine::GameObject> LoginMenu;
    static inline engine::Ref<engine::InputField> LoginInput;  // "LoginBox"
    static inline engine::Ref<engine::Text> LoginText;         // "LoginBox/LoginText"
    // The platform keyboard of the last keyboard entry.
    static inline std::shared_ptr<engine::TouchScreenKeyboard> Keyboard;
    engine::Ref<engine::Text> LoginHead;
    engine::Ref<engine::Text> LoginError;
    engine::Ref<engine::Button> LoginSubmit;
    // Scene setting: the longest player name.
    int PlayNameMaxLength = 20;
    // The older interface generation's name filter; kept for its callers.
    TextFilter LoginCheck;
    // Keyboard entry: where it writes, its filter and its length limit.
    engine::Ref<engine::Text> TargetText;
    TextFilter CheckFunction;
    int MaxLength = 0;
    // The dialog's own change handler on LoginInput (0: none); each opening replaces it.
    int LoginChangeListener = 0;

    // Start-up: the dialog's parts, an empty roster, the saved name.
    void InitializeUser();
    // The dialog with a check that accepts every text.
    void TextInput(const std::string& initialText, const std::string& headText, int Min, int Max, TextFilter parse,
                   SubmitCallback submit);
    void TextInput(const std::string& initialText, const std::string& headText, int Min, int Max, TextCheck check,
                   TextFilter parse, SubmitCallback submit);
    // Runs on every change of the dialog's text and once when it opens.
    void TextInputChange(const TextCheck& check, const TextFilter& parse, int Min);
    void TextInputSubmit(const SubmitCallback& submit);
    // The name entry, with KeyboardName or another filter.
    void Login();
    void Login(TextFilter filter);
    void LoginCompleted(const std::string& name);
    static void SetPlayerName(const std::string& name);
    // A generated name when none is stored.
    static void InitializePlayerName();
    static std::string GeneratePlayerName();
    // Drives the platform keyboard into `target` until it is done, cancelled or closed.
    engine::Routine KeyboardEntry(engine::Ref<engine::Text> target, int maxLength, TextFilter filter);
    engine::Routine KeyboardEntry(engine::Ref<engine::Text> target, int maxLength, TextFilter filter,
                                  std::function<void()> update);
    static bool KeyboardIsOpen();
    // The framework's own key buttons.
    void KeyboardAdd(const std::string& character);
    void KeyboardDelete();

    // Text filters; "word characters" are letters of any script, non-spacing marks, decimal
    // digits of any script and connector punctuation.
    static std::string KeyboardLet(const std::string& text);
    static std::string KeyboardLetNum(const std::string& text);
    static std::string KeyboardLetNumSpace(const std::string& text);
    static std::string KeyboardLetNumUnd(const std::string& text);
    static std::string KeyboardEmail(const std::string& text);
    static std::string KeyboardAnything(const std::string& text);
    static std::string KeyboardName(const std::string& text);
    static std::string KeyboardNameNoSpaces(const std::string& text);
    static std::string KeyboardNameNoCapRules(const std::string& text);

    // Word filter for other players' names (framework/Profanity.cpp): every listed word found in
    // the lower-cased text becomes random replacement letters.
    static std::string Profanity(const std::string& text);
    // The list, read once from the packaged "Data/Profanity" (one lower-case word a line).
    static const std::vector<std::string>& ProfanityList();
    // One list file read; missing or unreadable gives an empty list and an error line.
    static std::vector<std::string> LoadProfanityList(const std::string& path);
    static inline const std::vector<std::string> ProfanityLetters = {"f", "a", "n", "d", "r", "u", "l", "t"};

    // The framework's own level curve (framework/MenusXpCurve.cpp); the game's progression does
    // not use it.
    static inline const std::string kExperienceKey = "n3d2er2sa";
    // Scene settings; a non-zero ExperienceFunction selects the power curve.
    int kMaxLevel = 100;
    int kFactor = 20;
    int ExperienceFunction = 0;
    static int Experience();
    static void SetExperience(int exp);
    int ExperienceForCompletingLevel(int level) const;
    int Level() const;
    int TotalExperienceAtLevel(int level) const;
    float Progress() const;
    // Sends "GainedLevel" with the new level when the level rises; gives the new total.
    int AddExperience(int amount);

    // ---- Online-match layer: state, key and seed, rematch hooks, pause (framework/MenusOnline.cpp)
    static inline int32_t RandomSeed = 0;
    static inline int32_t RandomLimit = 1000;
    static inline std::string MyKey;
    static inline bool RetainingRandomSeed = false;
    static inline int32_t NextMode = 0;
    static inline bool IsSim = true;
    static inline bool IsSinglePlayer = true;
    static inline bool IsRematch = false;
    static inline bool IsFriendMatch = false;
    static inline bool GameEnded = false;
    static inline bool FoundOpponent = false;
    static inline std::string MatchPrefix;
    static inline std::string MatchAction;
    static inline std::string MatchActionOpp;
    static inline int32_t Advantage = 0;
    static inline int32_t OpponentDatabaseID = 0;
    static inline std::vector<std::string> RematchData;
    static inline int32_t RematchResponse = 0;
    static inline bool WaitingForRematch = false;
    static inline std::string MyGCID;
    static inline bool GameCenterFoundMatchRecently = false;
    static inline int32_t GameCenterPlayersToMatch = 0;
    static inline std::vector<OnlinePlayer> OnlinePlayers;

    int32_t MinActionForReporting = 100;
    int32_t MinimumModeForMultiplayerSync = 1;
    bool DebugMultiplayer = false;
    bool MultiplayerAllowRematch = true;
    bool WaitForRematchCue = false;
    bool NewMultiplayerSystem = false;
    int32_t SecondsForGameCenterTimeout = 999999;

    engine::Ref<engine::GameObject> GameOverMenu;
    engine::Ref<engine::Text> GameOverSpeech;
    engine::Ref<engine::Button> GameOverRematch;
    engine::Ref<engine::Button> GameOverQuit;

    static void GenerateRandom();
    static std::string RandomCharacter();
    static float RandomValue();
    engine::Routine RetainRandomSeed();
    void GenRandomTable();
    static std::string RoundToTenths(float value);
    static std::string MultiplayerTrimValue(float variable, int spotsAfterDecimal);

    void InitializeRematch();
    // Also lets a pending offer lapse: the results it was made on are gone.
    void RematchReset();
    void RematchWasPressed(const std::string& name);
    engine::Routine RematchHideButton();
    engine::Routine RematchRequestedByOpponent(std::string Message);
    void RematchDeniedByOpponent();
    void RematchStart(const std::string& Message);
    // Rematches started so far this run: the simulated opponent gives up only on an offer that
    // did not turn into one.
    static inline int RematchStarts = 0;
    // The recorded opponent's answer, the match search and the match report talk to the server:
    // defined with the crews, which register them as named routines at start-up.
    engine::Routine RematchProcessBegan();
    engine::Routine FindMatch(int Mode);
    engine::Routine ReportYourSimData();
    // The crew progress report's post, defined with the crews and registered by them as the
    // receiver of "CrewAdvance". Messages carry one simple value: the forms wait here.
    static inline std::vector<engine::HttpForm> PendingCrewAdvance;
    engine::Routine CrewAdvance(engine::HttpForm form);

    // ---- Match start and action log (framework/MenusOnline.cpp)
    // The stand-in caps a stored action log at this many characters.
    static constexpr size_t kMaxMatchActionLength = 32 * 1024;
    static inline bool MatchActionCapLogged = false;
    void AppendMatchAction(const std::string& TheData);
    // A record (recorded or live opponent) or, with the roster system, the roster; sends
    // "BeginGame". A text that lacks what the start reads is refused with a log line.
    bool StartMatch(const std::string& Message);

    // ---- Real-time roster and relay (framework/MenusOnline.cpp)
    // This platform has no real-time service: the relay transport is unset, so nothing leaves;
    // a test may install one to see what would be sent.
    static inline std::function<void(const std::string& relayMessage)> RelayTransport;
    static constexpr const char* kRelaySeparator = "~~_~~_~~";
    void GameCenterDisconnect() {}
    void GameCenterSend(const std::string& objectName, const std::string& functionName, const std::string& data,
                        bool important);
    engine::Routine GameCenterMatchmakerFoundMatch(std::string GCID);
    std::string GameCenterGenerateSyncData(const std::string& GCID);
    engine::Routine GameCenterSendWelcome();
    void GameCenterPlayerConnected(const std::string& Message);
    void GameCenterReceiveMessage(const std::string& TheString);
    int OnlineKeyToIndex(const std::string& Key) const;
    void GameCenterMatchFailed(const std::string& Message);
    void GameCenterInviteFriend(int Mode);
    engine::Routine GameCenterInviteFriend(int Mode, int MinPlayers, int MaxPlayers);
    void GameCenterInviteRequestWasReceived(const std::string&) {}
    void GameCenterInviteRequestWasSentOrReceived(const std::string&) {}
    void StartGameCenterTimeoutCountdown();
    engine::Routine GameCenterTimeoutCountdown();

    void OnApplicationPause(bool pause) override;
    void OnApplicationFocus(bool gainedFocus) override;
    engine::Routine MultiplayerYouDisconnectedMidMatch();
    void GameCenterPlayerDisconnected(const std::string& gcid);
    void AsyncOpponentDisconnected();

    // ---- Server requests, escaping, hashing and tunables (services/)
    // Requests (services/MenusRequests.cpp). Every request of the game goes to an address that
    // begins with ServerBaseURL: "https://" + host + "/System/". The app fills it at start-up
    // (the embedded stand-in server unless a server address is given); tests point it at a
    // loopback fixture. Empty: every request fails at once with a log line.
    static inline std::string ServerBaseURL;
    // The ad network's ad-service base of the consent-region query ("getconfig/pubvendors").
    static inline std::string AdServiceBaseURL;
    // Seconds of unscaled frame time a request may take; a reply after that is ignored.
    static constexpr float RequestTimeLimit = 16;
    // Wall-clock seconds after which the transport drops a request whatever the frames did: a
    // distant backstop for requests nobody polls any more; the frame-time limit decides.
    static constexpr double RequestTransportLimit = 300;

    using ReplyParts = std::vector<std::string>;
    using PartsFunction = std::function<void(const ReplyParts&)>;
    using TextFunction = std::function<void(const std::string&)>;

    // App::SystemName + "/" + script: a game script's path below ServerBaseURL.
    static std::string GameScriptPath(const std::string& script);
    // ServerBaseURL + GameScriptPath(script).
    static std::string GameScriptURL(const std::string& script);
    // The reply split on every ":", empty parts kept ("" gives one empty part).
    static ReplyParts ColonReply(std::string_view body);
    // GET of ServerBaseURL + script (path and query); the reply goes to returnFunction as a
    // ColonReply, a transport or HTTP error or the time limit to failFunction. Start it on the
    // caller's component; stopped with it, it calls neither.
    static engine::Routine CallScript(std::string script, PartsFunction returnFunction = {},
                                      std::function<void()> failFunction = {});
    // Form POST of ServerBaseURL + script with the same limit; the reply body goes to
    // returnFunction whole (the callers split it their own way), the error text to failFunction.
    static engine::Routine PostScript(std::string script, engine::HttpForm form, TextFunction returnFunction = {},
                                      TextFunction failFunction = {});
    // Waits for a request already made, at most timeLimit seconds of unscaled frame time; a
    // request still running then is aborted and reported as failed.
    static engine::Routine TimedRequest(engine::HttpRequest request, float timeLimit, TextFunction onReply,
                                        TextFunction onFail);
    // Whether a request being waited on should be waited on one more frame: adds this frame's
    // unscaled time to `elapsed`; at the limit it aborts the request.
    static bool KeepWaiting(engine::HttpRequest& request, float& elapsed, float timeLimit = RequestTimeLimit);

    // MD5 of the UTF-8 bytes as 32 lower-case hexadecimal digits.
    static std::string Hash(std::string_view str);
    // Free texts sent to the server: "~" removed, plain escaping, every "+" then "%20".
    // (These two live in framework/MenusEscaping.cpp: the online layer uses them.)
    static std::string NEscapeURL(std::string_view str);
    // Free texts read from server replies; bytes that are not UTF-8 read as U+FFFD.
    static std::string NUnEscapeURL(std::string_view str);
    // The device identifier as every query carries it (plain escaping).
    static std::string QueryDeviceID();
    // "?" + key=value pairs joined by "&", every value plain-escaped (keys are the scripts' own).
    static std::string Query(std::initializer_list<std::pair<std::string_view, std::string_view>> fields);

    // Tunables (services/MenusTunes.cpp): named numbers the server may retune, registered once
    // per run in a fixed order; position i of TunesList is position i of the server's values.
    static inline std::map<std::string, float> Tunes;
    static inline std::map<std::string, std::string> TunesStrings;
    static inline std::vector<std::string> TunesList;
    static inline std::vector<bool> TuningVariableIsString;
    static inline bool ReceivedTuneVariable = false;
    static inline bool RefreshedTunes = false;

    // Registers the tunables (the message "InitializeTune" to the framework object, answered by
    // the game controller), then applies the unlock check's values once they arrive.
    static engine::Routine InitializeTunes();
    static void TuneAdd(const std::string& SaverVar, float Var);
    static void TuneAdd(const std::string& SaverVar, const std::string& Var);
    static float Tune(const std::string& Name);
    static std::string TuneString(const std::string& Name);
    static void ParseServerTunes(const std::vector<std::string>& parts, int offset);

    // ---- Rewarded videos and the house ad (services/MenusAds.cpp)
    static inline bool DebugAds = false;
    static inline bool AdSDKInitialized = false;
    static inline bool AdsStarted = false;  // the SDK start was asked for this run
    static inline std::string RewardedID;
    static inline std::string HouseID;
    static inline std::unique_ptr<engine::RewardedAd> RewardedVideo;
    // The video that just closed, kept until its late notices (a reward just after the close)
    // have had their time.
    static inline std::unique_ptr<engine::RewardedAd> ClosedVideo;
    static inline bool EarnedReward = false;
    static inline bool HoldAds = false;
    static inline bool RewardedLoadedFlag = false;
    static inline bool RewardedFailedFlag = false;
    static inline bool RewardedOpeningFlag = false;
    static inline bool RewardedEarnedFlag = false;
    static inline bool RewardedClosedFlag = false;
    std::unique_ptr<engine::InterstitialAd> HouseAd;
    bool HouseAdLoaded = false;
    bool HouseAdClosed = false;
    float TargetVolume = -1;
    bool CurrentlyUnmuting = false;

    static engine::Routine InitializeAds();
    engine::Routine InitializeAdsCache();
    void AdPump();
    void CacheRewardedVideo();
    engine::Routine RecacheRewardedVideo(int Delay);
    void CacheHouseAd();
    bool CachedVideo();
    engine::Routine RunVideo();
    engine::Routine ClosedRewardedVideo();
    void RewardedVideoFinished(bool Completed);
    engine::Routine MuteAudioForAd();
    engine::Routine UnMuteAudioForAd();
    engine::Routine AdHold();

    // ---- Leaderboards, achievements and the score board (services/MenusScores.cpp)
    static inline bool GameServicesAuthenticated = false;
    static inline int CurrentBoard = 0;
    static inline std::string GameName;
    bool UseVelmoranLeaderboards = true;
    bool PayOutAchievementValue = false;  // scene setting
    engine::Ref<engine::Text> BoardsLeftNum, BoardsLeftName, BoardsLeftScore;
    engine::Ref<engine::Text> BoardsRightNum, BoardsRightName, BoardsRightScore;
    engine::Ref<engine::Text> BoardsTitle, BoardsError;

    static engine::Routine InitializeGameCenter(int GameCenterWaitTime);
    static bool GameCenterAuthenticated();
    static void InitializeAchievements();
    void InitializeLeaderboards();
    void ShowLeaderboards();
    void ShowAchievements();
    void NotLoggedInToSocialPopup();
    void Score(const std::string& ID);
    void Score(const std::string& ID, int Score);
    void HighScore(const std::string& ID, int Score);
    void ReportScore(const std::string& ID, int Score, bool HighScoreMode);
    void PostScore(const std::string& name, int catNum, int score, TextFunction failFunction = {});
    void Achievement(const std::string& ID, float Progress);
    void ReportGameServicesAchievement(const std::string& ID);
    void LeaderboardsWasPressed(const std::string& Name);
    void LeaderboardsSetup();
    engine::Routine LeaderboardsCall();
    engine::Routine GetScores(int catNum, PartsFunction returnFunction, std::function<void()> failFunction);
    void LeaderboardsGotScores(const ReplyParts& Message);
    void LeaderboardsScoresFailed();
    int Completion() const;
    void ReportAllGameCenterAchievements() {}
    void ReportGameCenterAchievement(const std::string&) {}

    // ---- Friend codes, remote prizes and the prize counter (services/MenusFriends.cpp)
    static inline float TimeSinceLastPrize = 0;
    static inline float TimeUntilNextPrize = 0;
    static inline bool FirstPrize = false;
    engine::Ref<engine::Text> FriendEnterBoxBodyUI;
    engine::Ref<engine::Button> FriendAddUI;
    engine::Ref<engine::Text> FriendCodeTextUI;
    engine::Ref<engine::Text> StorePrizeText;
    int TimeBetweenPrizes = 3600;

    void InitializeFriends();
    void FriendsWasPressed(const std::string& Name);
    void EnteringFriendCode() {}  // the older interface's keyboard entry; the field types itself
    void AddFriend();
    void FriendCompleted(const ReplyParts& Message);
    void FriendError();
    void ProcessRemotePrizes();
    void InitializePrizes();
    engine::Routine PrizeCounter();
    engine::Routine ClaimPrizeHit(bool VersionCheckBeSureToHandlePrizesInPrizeClaimed);
    void DataLoaded(const ReplyParts& data);
    void RequestFailed();

    // ---- Store links, rating, sharing and cross-promotion (services/MenusLinks.cpp)
    enum class AndroidStorefronts { Google = 0, Amazon = 1 };
    static inline const std::string AndroidStorefrontPath = "Velmoran/AndroidStorefront";
    static inline AndroidStorefronts RetainedAndroidStorefront = AndroidStorefronts::Google;
    static inline bool RetrievedAndroidStorefrontThisSession = false;
    static inline engine::Ref<engine::GameObject> PublishingPurchaseReceiver;
    std::vector<engine::Ref<engine::Button>> MoreButtons;
    std::vector<engine::Ref<engine::GameObject>> MoreCheckmarks;

    static AndroidStorefronts AndroidStorefront();
    // The storefront a designation text names ("Google" or "Amazon", blanks around allowed).
    static bool ParseStorefront(const std::string& text, AndroidStorefronts& out);
    static std::string GenerateGoogleLink(const std::string& ID);
    static std::string GenerateAmazonLink(const std::string& ID);
    static std::string GenerateiOSLink(const std::string& ID);
    static std::string GenerateAllLinks();
    void RateApp();
    void NewRate(bool Choice);
    void Rate();
    void MoreLinkOpen(int MoreNumber);
    void MoreLink(const std::string& ImageName);
    void MoreWasPressed(const std::string& Name);
    void ProcessMoreImages(engine::Transform* TheParent);
    void SendText(const std::string& Message);
    void SendEmail(const std::string& Subject, const std::string& Body);
    void SendEmail(const std::string& Subject, const std::string& Body, bool IncludeDownloadLinks);
    void SendEmail(const std::string& Subject, const std::string& Body, const std::string& PicPath,
                   bool IncludeDownloadLinks);
    void ShareFacebook(const std::string& Link);
    void ShareTwitter(const std::string& Link);
    void PurchaseReceiver(engine::GameObject* host);
    void RetrieveFriendCode();
    void PublishingHighScore(const std::string& BoardAndScore);
    void PublishingAchievement(const std::string& AchievementAndScore);
    void Flurry(const std::string&) {}
    engine::Routine InitializePush();
    void SavePic(const std::string&) {}
    bool ShowiOSNativeRate() { return false; }
    // A notice to the host wrapper, when one registered.
    static void SendToPublishingHost(const std::string& message, const engine::MsgArg& arg);
};
