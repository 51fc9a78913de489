; PallionSetup.exe: the one file a player downloads. It puts the launcher
; package (Pallion.exe and _launcher) into a folder of the player's own,
; never Program Files: the launcher updates itself and installs the game
; beside itself, so the folder must be writable without an administrator.
; Start-menu and desktop shortcuts, an uninstall entry for the player alone,
; and a silent mode (/S, with /D=FOLDER for another folder).
;
; makensis -DDIST=<package folder> -DVERSION=<text> -DOUTFILE=<setup.exe>
;          -DICON=<icon> installer.nsi
;
; The launcher installs the game into the subfolder OrvandelKorvane here
; (the folder also holds the uninstaller, which is none of the launcher's
; own files); the uninstaller asks before deleting it.
; A 64-bit installer: the launcher is 64-bit, and so is the wine that tests it.
Target amd64-unicode
!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "StrFunc.nsh"

!define PRODUCT "Orvandel Korvane"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\OrvandelKorvane"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
SetCompressor /SOLID lzma
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\Pallion.exe"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "PortugueseBR"

VIProductVersion "0.0.0.0"
VIAddVersionKey /LANG=${LANG_PORTUGUESEBR} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_PORTUGUESEBR} "FileDescription" "Instalador de ${PRODUCT}"
VIAddVersionKey /LANG=${LANG_PORTUGUESEBR} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_PORTUGUESEBR} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_PORTUGUESEBR} "LegalCopyright" "${PRODUCT}"

${StrLoc}

; A folder under Program Files needs an administrator to write, and the
; launcher could then neither update itself nor the game: $0 becomes 1 for
; such a folder, else 0. A 64-bit Windows has two of them, and the one for
; 32-bit programs is as closed to the player as the other; a 64-bit
; installer's $PROGRAMFILES32 names the 64-bit one, so that folder comes
; from the environment.
Function UnderProgramFiles
  StrCpy $0 0
  ${StrLoc} $1 "$INSTDIR\" "$PROGRAMFILES\" ">"
  StrCmp $1 "0" 0 +2
  StrCpy $0 1
  ReadEnvStr $2 "ProgramFiles(x86)"
  StrCmp $2 "" no_x86
  ${StrLoc} $1 "$INSTDIR\" "$2\" ">"
  StrCmp $1 "0" 0 +2
  StrCpy $0 1
no_x86:
  ${StrLoc} $1 "$INSTDIR\" "$PROGRAMFILES64\" ">"
  StrCmp $1 "0" 0 +2
  StrCpy $0 1
FunctionEnd

; RemoveTree FOLDER: RMDir /r, except that a link (a junction, a symbolic
; link) is the player's and stays, with what it leads to and the folders that
; hold it: RMDir /r goes through links and empties whatever they lead to.
!macro REMOVE_TREE un
Function ${un}RemoveTree
  Exch $R0
  Push $R1
  Push $R2
  Push $R3
  ${GetFileAttributes} "$R0" "REPARSE_POINT" $R3
  StrCmp $R3 1 done
  ClearErrors
  FindFirst $R1 $R2 "$R0\*.*"
  IfErrors gone
entry:
  StrCmp $R2 "" listed
  StrCmp $R2 "." next
  StrCmp $R2 ".." next
  ${GetFileAttributes} "$R0\$R2" "REPARSE_POINT" $R3
  StrCmp $R3 1 next
  ${GetFileAttributes} "$R0\$R2" "DIRECTORY" $R3
  StrCmp $R3 1 0 file
  Push "$R0\$R2"
  Call ${un}RemoveTree
  Goto next
file:
  Delete "$R0\$R2"
next:
  FindNext $R1 $R2
  Goto entry
listed:
  FindClose $R1
gone:
  RMDir "$R0"
done:
  Pop $R3
  Pop $R2
  Pop $R1
  Pop $R0
FunctionEnd
!macroend
!insertmacro REMOVE_TREE ""
!insertmacro REMOVE_TREE "un."

Function .onVerifyInstDir
  Call UnderProgramFiles
  StrCmp $0 1 0 +2
  Abort
FunctionEnd

; A silent install never shows the folder page: the same rule, as an exit
; code (2) instead of a greyed button.
Function .onInit
  IfSilent 0 done
  Call UnderProgramFiles
  StrCmp $0 1 0 done
  SetErrorLevel 2
  Quit
done:
FunctionEnd

Section "Launcher"
  SetOutPath "$INSTDIR"
  ; A launcher that updated itself leaves nothing here that an install of
  ; the same package must keep: the runtime folder comes whole.
  Push "$INSTDIR\_launcher"
  Call RemoveTree
  File "${DIST}\Pallion.exe"
  File /r "${DIST}\_launcher"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\Pallion.exe" "" "$INSTDIR\_launcher\OrvandelKorvane.ico"
  CreateShortCut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\Pallion.exe" "" "$INSTDIR\_launcher\OrvandelKorvane.ico"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\_launcher\OrvandelKorvane.ico"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
  ; The launcher, with what an interrupted self-update may have left.
  Delete "$INSTDIR\Pallion.exe"
  Delete "$INSTDIR\Pallion.exe.old"
  Delete "$INSTDIR\Pallion.exe.new"
  Delete "$INSTDIR\Pallion.exe.new.tmp"
  Delete "$INSTDIR\Pallion.exe.lock"
  Push "$INSTDIR\_launcher"
  Call un.RemoveTree
  Push "$INSTDIR\_launcher.old"
  Call un.RemoveTree
  Push "$INSTDIR\_launcher.new"
  Call un.RemoveTree
  ; The uninstall entry and the shortcuts are the last install's: after an
  ; install into another folder they lead there, and stay.
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  StrCmp $0 "" own_entry
  StrCmp $0 "$INSTDIR" own_entry other_entry
own_entry:
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$DESKTOP\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
other_entry:
  Delete "$INSTDIR\uninstall.exe"

  ; The game is the player's gigabytes: deleted only when the player says
  ; so, and kept by a silent uninstall.
  IfFileExists "$INSTDIR\OrvandelKorvane\*.*" 0 done
  MessageBox MB_YESNO|MB_ICONQUESTION "Remover também o jogo instalado em $INSTDIR\OrvandelKorvane?" /SD IDNO IDNO done
  Push "$INSTDIR\OrvandelKorvane"
  Call un.RemoveTree
done:
  ; Only an empty folder goes: anything else in it is the player's.
  RMDir "$INSTDIR"
SectionEnd
