Window Main 128, 96
  Control Surface1 As SpriteSurface 0, 0, 128, 96
End Window
Dim gi As Integer = 35251
Dim gd As Double
Dim gb As Boolean
Dim gs As String
Dim gp As Picture
Dim gsp As Sprite
Dim ga(1) As Integer
Dim gsa(3) As Sprite
Const Limit = 29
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
  gsp.Close
  gsp = Surface1.NewSprite(gp, Limit, 78129)
  Select Case Twice(-83)
    Case 0, 1
      If Not Surface1.KeyTest(Key.Left) Then gi = gi + 1 Else gs = ""
    Case 2 To 5
      If False Then gi = gi + 1 Else gs = ""
    Case Else
      gs = gs & gs & "t7"
  End Select
  If False Then
    gsp = Surface1.NewSprite(gp, Twice((gi + gi)), Limit)
    For i2 = Limit To ga(Abs(&hEF))
      gsp = Surface1.NewSprite(gp, (Surface1.ScrollX + (56578 Mod gi)), Floor(Sqr(Abs(gd))))
      gsp = Surface1.NewSprite(gp, Twice(&h4F), ga(RGB(&hFF And 255, 0, 0)))
      gsp = Surface1.NewSprite(gp, Floor(16.5), &h1F)
    Next
  ElseIf gsp Is Nothing Then
    Select Case RGB((Floor(gd) + (-44 * gi)) And 255, 0, 0)
      Case 0, 1
        Touch gsa(2)
      Case 2 To 5
        gb = (False And True)
      Case Else
    End Select
  Else
  End If
  If Not Abs(gi) < (gi + 5) Then
    gsp = Surface1.NewSprite(gp, -58, Floor(Rnd()))
  ElseIf Abs(RGB(gi And 255, 0, 0)) < (Floor(gd) + Floor(gd)) Then
    gsp.Group = Surface1.ScrollX
  Else
    gp = Make(RGB(Len("t5") And 255, 0, 0))
  End If
End Sub
Function Summary() As String
  Return gs & Str(gi)
End Function
