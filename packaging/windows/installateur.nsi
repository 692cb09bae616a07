; Windows installer: one user's install, no administrator, French.
; Built by scripts/paquet-windows, which defines:
;   VERSION   the version from package.json (x.y.z)
;   PROGRAMME the Windows program to install (build-windows/mirelo.exe)
;   ICONE     the application icon (.ico), made at build time from the logo
;   SORTIE    the installer to write
Unicode true
Target amd64-unicode            ; the program is 64-bit only
SetCompressor /SOLID lzma
RequestExecutionLevel user      ; per-user: the program and its menu entry live in the profile
ManifestDPIAware true

!define PRODUIT "MIRELO Cap Solveo"
!define EDITEUR "MIRELO"
!define CLE_DESINSTALLATION "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUIT}"
; Where the program keeps its data (platform/dossiers.hpp: LOCALAPPDATA, then the product's
; folder) and saves the user's files (Documents\MIRELO Cap Solveo): neither is ever removed here.
!define DONNEES "$LOCALAPPDATA\MIRELO"
!define FICHIERS "$DOCUMENTS\${PRODUIT}"

Name "${PRODUIT}"
OutFile "${SORTIE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUIT}"
InstallDirRegKey HKCU "${CLE_DESINSTALLATION}" "InstallLocation"
BrandingText "${PRODUIT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1036 "ProductName" "${PRODUIT}"
VIAddVersionKey /LANG=1036 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1036 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1036 "CompanyName" "${EDITEUR}"
VIAddVersionKey /LANG=1036 "FileDescription" "Installation de ${PRODUIT}"
VIAddVersionKey /LANG=1036 "LegalCopyright" "${EDITEUR}"

!include "MUI2.nsh"

!define MUI_ICON "${ICONE}"
!define MUI_UNICON "${ICONE}"
!define MUI_ABORTWARNING

!define MUI_WELCOMEPAGE_TEXT "Cet assistant installe ${PRODUIT} ${VERSION} pour votre compte Windows, sans droits d'administrateur.$\r$\n$\r$\nVos projets restent sur cet ordinateur."
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\mirelo.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Lancer ${PRODUIT}"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!define MUI_FINISHPAGE_TITLE "${PRODUIT} a été désinstallé"
!define MUI_FINISHPAGE_TEXT "Vos données n'ont pas été supprimées. Elles restent dans :$\r$\n${DONNEES}$\r$\n$\r$\nVos fichiers enregistrés restent dans :$\r$\n${FICHIERS}$\r$\n$\r$\nRéinstallez ${PRODUIT} pour les retrouver, ou supprimez ces dossiers vous-même si vous n'en avez plus besoin."
!insertmacro MUI_UNPAGE_FINISH

!insertmacro MUI_LANGUAGE "French"

Section "${PRODUIT}"
  SetOutPath "$INSTDIR"
  File "/oname=mirelo.exe" "${PROGRAMME}"
  File "/oname=mirelo.ico" "${ICONE}"
  WriteUninstaller "$INSTDIR\desinstaller.exe"

  CreateShortCut "$SMPROGRAMS\${PRODUIT}.lnk" "$INSTDIR\mirelo.exe" "" "$INSTDIR\mirelo.ico" 0

  ; The entry of Settings > Applications, in the user's own hive.
  WriteRegStr HKCU "${CLE_DESINSTALLATION}" "DisplayName" "${PRODUIT}"
  WriteRegStr HKCU "${CLE_DESINSTALLATION}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${CLE_DESINSTALLATION}" "Publisher" "${EDITEUR}"
  WriteRegStr HKCU "${CLE_DESINSTALLATION}" "DisplayIcon" "$INSTDIR\mirelo.ico"
  WriteRegStr HKCU "${CLE_DESINSTALLATION}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${CLE_DESINSTALLATION}" "UninstallString" '"$INSTDIR\desinstaller.exe"'
  WriteRegStr HKCU "${CLE_DESINSTALLATION}" "QuietUninstallString" '"$INSTDIR\desinstaller.exe" /S'
  WriteRegDWORD HKCU "${CLE_DESINSTALLATION}" "NoModify" 1
  WriteRegDWORD HKCU "${CLE_DESINSTALLATION}" "NoRepair" 1
  SectionGetSize 0 $0
  WriteRegDWORD HKCU "${CLE_DESINSTALLATION}" "EstimatedSize" $0
SectionEnd

; Removes what the installer wrote, by name: the folder may be one the user chose and
; holds anything else they put there.
Section "Uninstall"
  Delete "$SMPROGRAMS\${PRODUIT}.lnk"
  Delete "$INSTDIR\mirelo.exe"
  Delete "$INSTDIR\mirelo.ico"
  Delete "$INSTDIR\desinstaller.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${CLE_DESINSTALLATION}"
  DetailPrint "Données conservées : ${DONNEES}"
  DetailPrint "Fichiers conservés : ${FICHIERS}"
SectionEnd
