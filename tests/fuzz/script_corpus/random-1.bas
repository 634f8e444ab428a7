Window Main 128, 96
  Control Surface1 As SpriteSurface 0, 0, 128, 96
End Window
Dim gi As Integer = 96948
Dim gd As Double
Dim gb As Boolean
Dim gs As String
Dim gp As Picture
Dim gsp As Sprite
Dim ga(5) As Integer
Dim gsa(3) As Sprite
Const Limit = 33
Function Twice(n As Integer) As Integer
  Return n * 2
End Function
Function Make(w As Integer) As Picture
  Dim p As Picture = New Picture(1 + w Mod 20, 3)
  Return p
End Function
Sub Touch(s As Sprite)
  If Not s Is Nothing Then s.X = s.X + 1
End Sub
Sub Main_Open()
  gsa(Len(Mid(gs, 1 + Abs(gi Mod 4)))) = gsp
  Dim g0 As Graphics = Make(3).Graphics
  g0.ForeColor = (Twice(gi) \ Floor(gd))
  g0.FillRect ((-61 Mod gi) Mod Twice(gi)), 0, 2, 2
  g0.Pixel(1, 1) = g0.Pixel(Surface1.ScrollX, 0)
End Sub
Sub Surface1_NextFrame()
  If ((Surface1.KeyTest(Key.Left) And 7 < &h2F) And Surface1.KeyTest(Key.Left)) Then
    While gsp Is Nothing
      Touch gsa(0)
      Exit While
    Wend
  ElseIf (Surface1.KeyTest(Key.Left) And Surface1.KeyTest(Key.Left)) Then
    gsp.Group = ((gi Mod 1) \ Abs(gi))
  Else
    If Not Surface1.KeyTest(Key.Left) Then
      If gsp Is Nothing Then
        Surface1.Scroll 1, 0
        gsa(((gi * -16) Mod (4 \ gi))) = gsp
      ElseIf gsp Is Nothing Then
      Else
        gsa((Floor(gd) + Len(gs))) = gsp
      End If
      Print "t7"
    ElseIf False Then
    Else
      gb = False
    End If
  End If
  Select Case ((ga(-1) * (20776 Mod gi)) * Limit)
    Case 0, 1
      Select Case ((Surface1.ScrollX * gi) * (Twice(gi) Mod Twice(gi)))
        Case 0, 1
          If Not ((gb And gb) And &h9F < gi) Then gi = gi + 1 Else gs = ""
        Case 2 To 5
          gi = (Twice(gi) Mod gi)
        Case Else
      End Select
    Case 2 To 5
      gsa(Abs((gi * gi))) = gsp
    Case Else
      gi = (ga(Limit) \ Abs(((4917 + &hCF) \ Floor(gd))))
  End Select
  gsp.Group = Twice(ga(0))
  gd = Rnd()
End Sub
